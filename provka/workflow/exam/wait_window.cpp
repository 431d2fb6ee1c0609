/*
 * Covers the exam with a plain coloured surface carrying a tip, a progress bar or a button, either
 * as a frameless window of its own or as a child laid over its parent. The step methods each set
 * up one stage, moving and showing the controls it needs; they do not show the cover itself.
 * Positions are worked out from the current sizes when a step runs, so the cover must have its
 * size first. Steps pump events where a text has to appear while the caller still holds the GUI
 * thread.
 */
#include "provka/workflow/exam/wait_window.h"

#include "common/prompt.h"
#include "provka/workflow/exam/score_windows.h"
#include "provka/workflow/exam/window_states.h"
#include "provka/workflow/form_widgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QThread>

namespace provka {
namespace {
// Handles whatever is pending, user input included, so other slots may run in the middle of a
// step.
void pump() { QCoreApplication::processEvents(); }
}  // namespace

SmoothProgressBar::SmoothProgressBar(QWidget *parent) : QProgressBar(parent)
{
    // One unit is a hundredth of a percent, so the bar can move in finer steps than whole
    // percents.
    setRange(0, 10000);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void SmoothProgressBar::setPercent(double percent)
{
    // The exact value is kept for text() and only the bar's value is rounded: 33.337 sets the bar
    // to 3334 and reads 33.34%, while 150 is held at 100.
    m_percent = qBound(0.0, percent, 100.0);
    setValue(int(m_percent * 100 + 0.5));
}

QString SmoothProgressBar::text() const { return QString::number(m_percent, 'f', 2) + QLatin1Char('%'); }

TForWait::TForWait(QWidget *parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint), lblTip(new QLabel(this)),
      advsmthprgrsbr1(new SmoothProgressBar(this)),
      btnStartExam(new QPushButton(QStringLiteral("开始考试"), this)),
      btnViewPaper(new QPushButton(QStringLiteral("查看试卷"), this)),
      btn_cxfs(new QPushButton(QStringLiteral("查询分数"), this))
{
    setObjectName(QStringLiteral("ForWait"));
    if (parent)
        parent->installEventFilter(this);
    lblTip->setObjectName(QStringLiteral("lblTip"));
    lblTip->setTextFormat(Qt::PlainText);
    setBoldFont(lblTip, 28);
    lblTip->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    advsmthprgrsbr1->setObjectName(QStringLiteral("advsmthprgrsbr1"));
    advsmthprgrsbr1->resize(400, 28);
    advsmthprgrsbr1->hide();
    btnStartExam->setObjectName(QStringLiteral("btnStartExam"));
    btnViewPaper->setObjectName(QStringLiteral("btnViewPaper"));
    btn_cxfs->setObjectName(QStringLiteral("btn_cxfs"));
    for (QPushButton *b : {btnStartExam, btnViewPaper, btn_cxfs}) {
        QFont f = b->font();
        f.setPointSize(18);
        b->setFont(f);
        b->resize(220, 60);
        // Hidden explicitly, or the buttons would appear together with the cover when it is first
        // shown.
        b->hide();
    }
}

void TForWait::cover()
{
    if (QWidget *exam = parentWidget()) {
        setGeometry(exam->rect());
        return;
    }
    setGeometry(coverGeometry());
    setWindowState(windowState() | Qt::WindowFullScreen);
}

bool TForWait::eventFilter(QObject *watched, QEvent *event)
{
    // Over the whole exam window, whatever size the window manager gives it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is passed on, not consumed, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TForWait::centreAboveMiddle(QWidget *w) { w->move(centredAboveMiddle(w->size(), rect())); }

void TForWait::showTip(const QString &text)
{
    lblTip->setText(text);
    // The label must take the size of its new text before it is centred, as the position depends
    // on that size.
    lblTip->adjustSize();
    centreAboveMiddle(lblTip);
    lblTip->show();
    suite::logNotice(QString(), text);
}

void TForWait::stepRequest()
{
    cover();
    showTip(QStringLiteral("系统正在请领试卷，请稍等……"));
    advsmthprgrsbr1->setPercent(0);
    // Uses the tip's size, so it has to follow showTip(). With a cover of 1920 by 1080 and a tip
    // of 400 by 60, the bar goes to x 760 + 150 = 910 and y 510 - 120 = 390. Later tips do not
    // move it.
    advsmthprgrsbr1->move((width() - lblTip->width()) / 2 + 150, (height() - lblTip->height()) / 2 - 120);
    advsmthprgrsbr1->show();
    pump();
}

void TForWait::stepBuild()
{
    pump();
    showTip(QStringLiteral("系统正在加载试卷，请稍等……"));
    // Paints the new tip before the caller goes on with work that may keep the event loop waiting.
    pump();
    setProgress(2);
}

void TForWait::stepBuildDone()
{
    setProgress(100);
    lblTip->hide();
    advsmthprgrsbr1->hide();
    centreAboveMiddle(btnStartExam);
    btnStartExam->show();
}

void TForWait::stepSubmitting()
{
    pump();
    // Only the position is reset; the size stays as cover() or the last resize left it.
    move(0, 0);
    btnStartExam->hide();
    showTip(QStringLiteral("系统正在提交试卷，请稍候……"));
}

void TForWait::stepReviewOffer()
{
    pump();
    lblTip->hide();
    centreAboveMiddle(btnViewPaper);
    btnViewPaper->show();
    pump();
}

void TForWait::stepSubmitted()
{
    pump();
    showTip(QStringLiteral("试卷提交成功！"));
    // The sleep below blocks painting for a second. Without this pump the success text would be
    // replaced before it was ever drawn.
    pump();
    QThread::msleep(1000);
    showTip(QStringLiteral("系统将为您显示成绩，请稍等……"));
}

void TForWait::showScoreButton()
{
    lblTip->hide();
    centreAboveMiddle(btn_cxfs);
    btn_cxfs->show();
}

// Stops at 100 through setPercent(): 95 plus 10 gives 100. Unlike setProgress() it does not show a
// hidden bar.
void TForWait::advance(double percent) { advsmthprgrsbr1->setPercent(advsmthprgrsbr1->percent() + percent); }

void TForWait::setProgress(double percent)
{
    advsmthprgrsbr1->show();
    advsmthprgrsbr1->setPercent(percent);
}

void TForWait::hideProgress() { advsmthprgrsbr1->hide(); }

// Refusing the event makes close() fail as well, so code that wants the cover gone must hide or
// delete it.
void TForWait::closeEvent(QCloseEvent *event) { event->ignore(); }

void TForWait::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Without a parent the cover is a window and returns here, so parentWidget() can be used
    // unchecked below.
    if (isWindow()) {
        hideFromTaskbar(this);  // before the window is mapped
        return;
    }
    // Over the exam window's other controls, with the keyboard: nothing
    // typed reaches the paper beneath.
    setGeometry(parentWidget()->rect());
    raise();
    setFocus(Qt::OtherFocusReason);
}

void TForWait::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A child widget paints no background by itself; without this fill the exam's controls would
    // show through.
    p.fillRect(rect(), QColor(0x2e, 0x7d, 0x32));
}

}  // namespace provka
