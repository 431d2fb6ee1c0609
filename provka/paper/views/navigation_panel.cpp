/*
 * Creates the numbered question buttons and finds the question behind each one. The link is the
 * tag: the type's base plus the button's place among the buttons of its type, which viewOfButton
 * turns back into a view for scrolling and for the answered state. Captions count through the
 * whole paper while tags start anew for each type, so one cannot replace the other. Nothing here
 * watches the answers; the pictures change only when CheckAnswers is called.
 */
#include "provka/paper/views/navigation_panel.h"

#include "provka/core/exam_record.h"
#include "provka/paper/model/paper_plan.h"
#include "provka/paper/model/text_rules.h"
#include "provka/paper/views/paper_fonts.h"
#include "provka/paper/views/paper_views.h"
#include "provka/paper/views/question_fra.h"
#include "provka/paper/views/scroll_box.h"
#include "provka/paper/views/widget_lists.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace provka {

namespace {

QPixmap StatePicture(bool answered)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // With a pen 1.5 wide the outline reaches from 0.75 to 31.25 and so stays inside the 32
    // pixels.
    const QRectF box(1.5, 1.5, 29, 29);
    if (answered) {
        p.setPen(QPen(QColor(30, 120, 40), 1.5));
        p.setBrush(QColor(60, 170, 75));
    } else {
        p.setPen(QPen(QColor(150, 150, 150), 1.5));
        p.setBrush(QColor(245, 245, 245));
    }
    p.drawRoundedRect(box, 5, 5);
    if (answered) {
        // A small tick in the lower right corner.
        QPainterPath tick;
        tick.moveTo(20, 24);
        tick.lineTo(23, 27);
        tick.lineTo(29, 19);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    return pixmap;
}

QString NavigationButtonName(int number, bool answered)
{
    return QStringLiteral("第%1题 %2").arg(number).arg(answered ? QStringLiteral("已答") : QStringLiteral("未答"));
}

// Building the buttons and looking up case questions both use this test; if they differed, a
// button would lead to the wrong question. A view that has been deleted fails it too.
bool IsButtonView(const QuestionFra *view)
{
    return view && !view->isMaterial();
}

}  // namespace

const QList<QPixmap> &NavigationImages()
{
    // Made on the first call, because pixmaps need a running QGuiApplication and a namespace-level
    // constant would be created before it. The buttons share these two pictures.
    static const QList<QPixmap> images = {StatePicture(false), StatePicture(true)};
    return images;
}

NavigationButton::NavigationButton(QWidget *parent) : QAbstractButton(parent)
{
    // Reached by Tab; Space or Enter goes to the question.
    setFocusPolicy(Qt::StrongFocus);
    resize(40, 40);
}

void NavigationButton::setNumber(int number)
{
    setText(QString::number(number));
    updateAccessibleName();
}

void NavigationButton::updateAccessibleName()
{
    // The number is read back from the caption, so a change of picture can rebuild the name
    // without a separate field.
    setAccessibleName(NavigationButtonName(text().toInt(), m_imageIndex == 1));
}

void NavigationButton::setImageIndex(int index)
{
    // CheckAnswers sets the index on each pass, changed or not; this test avoids needless repaints
    // and renaming.
    if (index != m_imageIndex) {
        m_imageIndex = index;
        updateAccessibleName();
        update();
    }
}

void NavigationButton::keyPressEvent(QKeyEvent *event)
{
    // QAbstractButton itself presses on Space, but Enter has to be turned into a click here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void NavigationButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // value() gives a null pixmap for an index outside the list, so nothing is drawn instead of
    // reading past the end. The reference keeps the returned copy alive.
    const QPixmap &image = NavigationImages().value(m_imageIndex);
    p.drawPixmap((width() - image.width()) / 2, (height() - image.height()) / 2, image);
    p.setPen(m_imageIndex == 1 ? Qt::white : Qt::black);
    p.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        // The keyboard's place, in the palette's highlight colour.
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        // Drawn 1 pixel in, the 2-pixel pen stays within the button's edge.
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

NavigationPanel::NavigationPanel(const PaperViews *views, ScrollBox *questionArea, QObject *parent)
    : QObject(parent), m_views(views), m_questionArea(questionArea)
{
}

NavigationPanel::~NavigationPanel() = default;

void NavigationPanel::BuildNavigationButtons(ScrollBox *buttonArea, const TExamVO &record)
{
    QWidget *canvas = buttonArea->canvas();
    // A type counts as present if it has any view at all, even one that gets no button.
    std::array<bool, kTypeCount> hasViews{};
    for (int i = 0; i < kTypeCount; ++i)
        hasViews[i] = !m_views->lists[i].isEmpty();

    int top = 20;
    // Declared outside the section loop so that the numbers run on from one section to the next.
    int number = 0;
    for (const auto &[position, code] : SectionOrder(record.getTypeOrder(), hasViews)) {
        auto *heading = new QLabel(ChineseNumeral(position + 1) + NavigationTitle(code), canvas);
        heading->setTextFormat(Qt::PlainText);
        heading->setFont(HeadingFont());
        heading->adjustSize();
        heading->move(5, top);
        heading->show();
        m_headings.append(heading);

        auto &buttons = m_buttons[TypeIndex(code)];
        // bottom() is the last row inside the heading, hence the + 1 before the gap of 20. A
        // heading at 20 that is 16 high ends at 35, and its buttons start at 56.
        int rowTop = heading->geometry().bottom() + 1 + 20;
        int left = 3;
        int inRow = 0;
        int bottom = rowTop;
        for (const QPointer<QuestionFra> &view : m_views->lists[TypeIndex(code)]) {
            if (!IsButtonView(view))
                continue;
            // Buttons stand at 3, 43, 83, 123 and 163; the sixth goes back to 3, 40 lower. Testing
            // before placing means that exactly five buttons open no empty second row.
            if (inRow == 5) {
                rowTop += 40;
                left = 3;
                inRow = 0;
            }
            auto *button = new NavigationButton(canvas);
            button->setNumber(++number);
            button->setObjectName(QStringLiteral("btnNav") + QString::number(number));
            // Taken before the append, so the first button gets the base itself. The list must be
            // empty when building starts, or the offsets would no longer match the views.
            button->setTag(NavigationTagBase(code) + int(buttons.size()));
            button->move(left, rowTop);
            button->show();
            connect(button, &QAbstractButton::clicked, this, [this, button] { NavigationButtonClick(button); });
            buttons.append(button);
            left += 40;
            ++inRow;
            bottom = rowTop + 40;
        }
        top = bottom + 20;
    }
    buttonArea->fitCanvas();
}

QuestionFra *NavigationPanel::viewOfButton(const NavigationButton *button) const
{
    if (!button || !m_views)
        return nullptr;
    // A code of 0 means that the tag belongs to no question type.
    const int code = TypeOfNavigationTag(button->tag());
    if (code == 0)
        return nullptr;
    const int index = button->tag() - NavigationTagBase(code);
    const auto &list = m_views->lists[TypeIndex(code)];
    // For the other types the offset is used directly as the list position, which holds only while
    // each view in such a list has a button.
    if (code != kAnLi)
        return index >= 0 && index < list.size() ? list.at(index).data() : nullptr;
    // With a material followed by two questions, offset 1 skips the material, passes the first
    // question at k = 0 and returns the second at k = 1.
    int k = 0;
    for (const QPointer<QuestionFra> &view : list) {
        if (!IsButtonView(view))
            continue;  // case buttons count sub-questions only
        if (k++ == index)
            return view;
    }
    return nullptr;
}

void NavigationPanel::NavigationButtonClick(NavigationButton *button)
{
    QuestionFra *view = viewOfButton(button);
    // A button whose view is gone does nothing when clicked.
    if (view && m_questionArea)
        m_questionArea->scrollToChild(view);
}

void NavigationPanel::CheckAnswers()
{
    for (const auto &list : m_buttons) {
        for (const QPointer<NavigationButton> &button : list) {
            if (!button)
                continue;
            const QuestionFra *view = viewOfButton(button);
            // A button without a view shows as not answered.
            button->setImageIndex(view && view->answer.answered() ? 1 : 0);
        }
    }
}

QList<NavigationButton *> NavigationPanel::allButtons() const
{
    QList<NavigationButton *> all;
    // Grouped by type index, so a caller that needs paper order has to sort by caption.
    for (const auto &list : m_buttons)
        for (const QPointer<NavigationButton> &button : list)
            if (button)
                all.append(button);
    return all;
}

void NavigationPanel::release()
{
    deleteWidgets(m_buttons);
    deleteWidgets(m_headings);
}

}  // namespace provka
