/*
 * Holds the texts, inputs and pictures of one question and keeps `answer` in step with its
 * controls. The constructor makes only labels; panels, analysis and reference box appear on first
 * request, and option buttons and essay box when their create method runs. Toggling or typing
 * reaches `answer` through signals, and the setters act on the controls rather than on `answer`
 * directly. Picture viewers belong to the window and are tracked here through weak pointers.
 */
#include "provka/paper/views/question_fra.h"

#include "provka/paper/views/answer_boxes.h"
#include "provka/paper/views/option_buttons.h"
#include "provka/paper/views/paper_fonts.h"
#include "provka/paper/views/picture_panel.h"
#include "provka/paper/views/picture_viewer.h"

#include <QLabel>
#include <QPushButton>

namespace provka {

namespace {

// These labels serve as storage as well as display: judging reads the reference and score from
// their text, and storedLetter reads the option letters.
QLabel *HiddenLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    label->hide();
    return label;
}

}  // namespace

QuestionFra::QuestionFra(const QuestionData &question, QWidget *area)
    : QWidget(area), answer(AnswerFields::For(question)), m_question(question)
{
    // PaperViews::findView searches by this name, so its form is part of the contract.
    setObjectName(ViewClassName(question.kind) + QLatin1Char('_') + question.questionId);
    setFont(ViewBaseFont());
    // A disabled view (review) stays readable: its texts keep their colours.
    QPalette palette = this->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    setPalette(palette);
    hide();

    // Paper texts are shown as written: a stem holding "<b>" or "&lt;"
    // shows those characters. Only the pictures are HTML (picture panels).
    lblTiGan = new QLabel(question.stemText, this);
    lblTiGan->setObjectName(QStringLiteral("lblTiGan"));
    lblTiGan->setTextFormat(Qt::PlainText);
    lblTiGan->setWordWrap(true);
    lblTiGan->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblDaAn = HiddenLabel(QStringLiteral("lblDaAn"), QStringLiteral("答案：") + question.jiemianDaAn, this);
    lblFenZhi = HiddenLabel(QStringLiteral("lblFenZhi"), question.scoreText, this);
    lblTemp = HiddenLabel(QStringLiteral("lblTemp"), QString(), this);
    lblTemp->setWordWrap(true);

    if (question.inputs != ChoiceInputs::None) {
        // The label is named after the option's place but holds the letter stored for that option.
        // The two can differ: the label of the first place may read "C".
        for (int p = 0; p < question.positions; ++p)
            letterLabels[p] = HiddenLabel(QStringLiteral("lbl") + QuestionData::PositionLetter(p),
                                          question.options[p].storedLetter, this);
    }
}

// Takes the number from the digits that open the stem: "12. Which" gives 12. A stem without
// leading digits gives 0, as toInt does for an empty string.
int QuestionFra::questionNumber() const
{
    if (isMaterial())
        return 0;
    const QString &stem = m_question.stemText;
    int end = 0;
    while (end < stem.size() && stem.at(end).isDigit())
        ++end;
    return stem.left(end).toInt();
}

QString QuestionFra::questionName() const { return QStringLiteral("第%1题").arg(questionNumber()); }

// BuildSections chains these stops across the paper. The list reflects the controls that exist at
// the time of the call, so it has to be taken after the layout has made them.
QList<QWidget *> QuestionFra::tabStops() const
{
    QList<QWidget *> stops;
    auto add = [&](QWidget *w) {
        // & binds tighter than &&, so focusPolicy is not called on a null pointer. A StrongFocus
        // button passes, since that policy includes TabFocus.
        if (w && w->focusPolicy() & Qt::TabFocus)
            stops.append(w);
    };
    if (pnlTiGan)
        add(pnlTiGan->originalButton());
    // An option's picture button follows the option itself, so Tab goes from option to picture to
    // the next option.
    for (int p = 0; p < kMaxOptions; ++p) {
        add(optionButtons[p]);
        if (optionPanels[p])
            add(optionPanels[p]->originalButton());
    }
    add(essayBox);
    for (AnswerBox *box : blankBoxes)
        add(box);
    return stops;
}

QuestionFra::~QuestionFra()
{
    // The learner may have closed some viewers already, which deleted them and left null entries.
    for (const QPointer<Tfrm1> &viewer : std::as_const(m_viewers))
        if (viewer)
            viewer->close();
}

// Made on the first call and reused afterwards, so a view without a stem picture has no panel.
// Panel and caption both start hidden, and the layout has to show them.
PicturePanel *QuestionFra::stemPanel()
{
    if (!pnlTiGan) {
        pnlTiGan = new PicturePanel(QStringLiteral("TiGan"), this);
        pnlTiGan->originalButton()->setAccessibleDescription(questionName() + QStringLiteral(" 题干图片"));
        // The hint is read at the click: the new panel has no fragment yet, so a copy taken now
        // would be empty.
        connect(pnlTiGan, &PicturePanel::originalRequested, this, [this] { openViewer(pnlTiGan->hint(), true); });
        lbltgtp = new QLabel(QStringLiteral("（题干图片）"), this);
        lbltgtp->setObjectName(QStringLiteral("lbltgtp"));
        lbltgtp->setTextFormat(Qt::PlainText);
        lbltgtp->setFont(PictureCaptionFont());
        QPalette palette = lbltgtp->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        lbltgtp->setPalette(palette);
        lbltgtp->adjustSize();
        lbltgtp->hide();
    }
    return pnlTiGan;
}

PicturePanel *QuestionFra::optionPanel(int position)
{
    // A reference to the array slot, so the assignment below also stores the panel there. The
    // lambdas capture `panel` by value, which copies the pointer, not this local reference.
    // `position` is not checked and must be a valid index.
    PicturePanel *&panel = optionPanels[position];
    if (!panel) {
        panel = new PicturePanel(QuestionData::PositionLetter(position), this);
        panel->originalButton()->setAccessibleDescription(questionName() + QStringLiteral(" 选项")
                                                          + QuestionData::PositionLetter(position)
                                                          + QStringLiteral("图片"));
        connect(panel, &PicturePanel::originalRequested, this, [this, panel] { openViewer(panel->hint(), true); });
        // The third picture of a multiple-choice view opens its viewer
        // without blocking when the panel itself is clicked.
        if (m_question.kind == ViewKind::DuoXuan && position == 2)
            connect(panel, &PicturePanel::clicked, this, [this, panel] { openViewer(panel->hint(), false); });
    }
    return panel;
}

// The text is set once, on the first call, and stays hidden until the layout shows it.
QLabel *QuestionFra::analysisLabel()
{
    if (!lblstjx) {
        lblstjx = new QLabel(QStringLiteral("试题解析：") + m_question.analysis, this);
        lblstjx->setObjectName(QStringLiteral("lblstjx"));
        lblstjx->setTextFormat(Qt::PlainText);
        lblstjx->setWordWrap(true);
        lblstjx->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette palette = lblstjx->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
        lblstjx->setPalette(palette);
        lblstjx->hide();
    }
    return lblstjx;
}

// `maxLength` counts on the first call only; later calls return the same box with its first limit.
AnswerBox *QuestionFra::referenceBox(int maxLength)
{
    if (!mmoDaAn) {
        mmoDaAn = new AnswerBox(maxLength, this);
        mmoDaAn->setObjectName(QStringLiteral("mmoDaAn"));
        mmoDaAn->setMemoText(QStringLiteral("参考答案:\r\n") + m_question.referenceText);
        mmoDaAn->setEnabled(false);
        mmoDaAn->hide();
    }
    return mmoDaAn;
}

void QuestionFra::openViewer(const QString &hint, bool modal)
{
    // Owned by the window, not by this view: releasing the views (review,
    // end of the exam) while a viewer is open, even from inside its modal
    // loop, closes it and leaves its deletion to the event loop instead of
    // tearing its page down under a running load or a running exec().
    auto *viewer = new Tfrm1(window());
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    // Clears entries of viewers deleted since the last call, so the list does not grow with each
    // picture opened.
    m_viewers.removeAll(nullptr);
    m_viewers.append(viewer);
    // Must be set before the dialog is shown, because its show event loads this string.
    viewer->htmlcode = hint;
    if (modal) {
        viewer->setModal(true);
        // exec() returns only once the dialog has closed, so the signal has to come first. The
        // view itself may be destroyed during that loop, so no member may be touched after it.
        emit viewerOpened(viewer);
        viewer->exec();
    } else {
        viewer->show();
        emit viewerOpened(viewer);
    }
}

// A position out of range or without a letter label, as in a question without choices, gives an
// empty string.
QString QuestionFra::storedLetter(int position) const
{
    return position >= 0 && position < kMaxOptions && letterLabels[position] ? letterLabels[position]->text()
                                                                             : QString();
}

// Works through the button, so its toggled handler records the answer. A button that is already
// checked emits nothing, and this method cannot clear a tick.
void QuestionFra::select(int position)
{
    if (position >= 0 && position < kMaxOptions && optionButtons[position])
        optionButtons[position]->setChecked(true);
}

void QuestionFra::setEssayText(const QString &text)
{
    if (essayBox)
        essayBox->setMemoText(text);
}

void QuestionFra::setBlankText(int index, const QString &text)
{
    // A blank that this question does not have is ignored, so callers need not know the number of
    // blanks.
    if (index >= 0 && index < kMaxBlanks && blankBoxes[index])
        blankBoxes[index]->setMemoText(text);
}

void QuestionFra::createOptionButtons(ChoiceInputs inputs)
{
    for (int p = 0; p < m_question.positions; ++p) {
        const QString letter = QuestionData::PositionLetter(p);
        QAbstractButton *button = nullptr;
        if (inputs == ChoiceInputs::Radio) {
            // Radio buttons with the same parent exclude one another, so having this view as
            // parent makes one group per question.
            button = new OptionRadioButton(this);
            button->setObjectName(QStringLiteral("rb") + letter);
            connect(button, &QAbstractButton::toggled, this, [this, p](bool on) {
                // A new choice makes two buttons emit toggled, the one checked and the one
                // released. Without this test the released one would be recorded as chosen as
                // well.
                if (on)
                    answer.choose(p, storedLetter(p));
            });
        } else {
            button = new OptionCheckBox(this);
            button->setObjectName(QStringLiteral("chk") + letter);
            // Check boxes are independent, so clearing is reported as well as ticking: clearing
            // the third box calls tick with 2 and false.
            connect(button, &QAbstractButton::toggled, this,
                    [this, p](bool on) { answer.tick(p, on, storedLetter(p)); });
        }
        button->setText(m_question.optionCaption(p));
        button->hide();
        optionButtons[p] = button;
    }
}

// Meant to be called once per view: a second call would redirect `essayBox` while the first box
// stays a child of the view.
void QuestionFra::createEssayBox(int maxLength)
{
    essayBox = new EssayBox(maxLength, this);
    essayBox->setObjectName(QStringLiteral("mmoA"));
    essayBox->setAccessibleName(questionName() + QStringLiteral(" 问答"));
    essayBox->setAccessibleDescription(m_question.stemText);
    connect(essayBox, &AnswerBox::memoChanged, this, [this](const QString &text) { answer.essayChanged(text); });
}

}  // namespace provka
