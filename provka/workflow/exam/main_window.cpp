// The exam window itself: its controls and timers, keys, the calculator and
// the exchange-rate table, closing. Its stages are in main_window_start.cpp
// and main_window_submit.cpp.
#include "provka/workflow/exam/main_window.h"

#include "common/prompt.h"
#include "platform/spawn.h"
#include "provka/core/key_guard.h"
#include "provka/core/provka_settings.h"
#include "provka/paper/views/exam_paper.h"
#include "provka/paper/views/scroll_box.h"
#include "provka/workflow/exam/exam_lockdown.h"
#include "provka/workflow/exam/rate_window.h"
#include "provka/workflow/exam/smart_message.h"
#include "provka/workflow/exam/wait_window.h"
#include "provka/workflow/form_widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace provka {
namespace {

// Returns the timer stopped. The object name is what timer() searches for, so it must match the
// name callers use. The owner is the Qt parent and deletes the timer.
QTimer *makeTimer(QObject *owner, const char *name, int intervalMs)
{
    auto *t = new QTimer(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(intervalMs);
    return t;
}

// The button lands in a layout that the caller fills; the size is a minimum, so a longer caption
// can still widen it.
QPushButton *headerButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(110, 40);
    QFont f = b->font();
    f.setPointSize(12);
    b->setFont(f);
    return b;
}

}  // namespace

// The order matters: buildLayout() assigns the label, button and scroll box pointers, which hold
// nothing usable before it. ExamPaper then takes the three boxes, and the connections need the
// buttons and the timers to exist.
TForMain::TForMain(ExamSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_flow(session), m_wait(std::make_unique<TForWait>(this)),
      m_smart(new SmartMessage(this)), m_lockdown(new ExamLockdown(this))
{
    setObjectName(QStringLiteral("ForMain"));
    setWindowTitle(QStringLiteral("在线考试系统"));
    resize(1280, 541);
    buildLayout();
    m_paper = std::make_unique<ExamPaper>(scrlbxShiTi, scrlbxButton, scrlbxPaperExamInfo);

    // Nothing ticks yet. startExam() starts the first four timers, the save and upload ones only
    // when the flow gives them an interval above 0, which then replaces the 1000 ms set here.
    // tmrCloseCAD is started by eventFilter().
    tmrSecondsRemain = makeTimer(this, "tmrSecondsRemain", 200);
    tmrSaveAnswer = makeTimer(this, "tmrSaveAnswer", 1000);
    tmrscbdsj = makeTimer(this, "tmrscbdsj", 1000);
    tmrCheckAnswer = makeTimer(this, "tmrCheckAnswer", 1000);
    tmrCloseCAD = makeTimer(this, "tmrCloseCAD", kTaskManagerTimerMs);
    connect(tmrSecondsRemain, &QTimer::timeout, this, &TForMain::tickCountdown);
    connect(tmrSaveAnswer, &QTimer::timeout, this, &TForMain::saveAnswer);
    connect(tmrscbdsj, &QTimer::timeout, this, [this] { m_flow.uploadLocalTime(); });
    connect(tmrCheckAnswer, &QTimer::timeout, this, [this] { m_paper->checkAnswers(); });
    // Tries again at every interval until closeTaskManager() returns true; the next matching key
    // press starts it again.
    connect(tmrCloseCAD, &QTimer::timeout, this, [this] {
        if (closeTaskManager())
            tmrCloseCAD->stop();
    });

    connect(btnSaveDaAn, &QPushButton::clicked, this, &TForMain::saveButton);
    connect(btnSubmitPaper, &QPushButton::clicked, this, &TForMain::submitButton);
    connect(btnExit, &QPushButton::clicked, this, &TForMain::exitButton);
    connect(btn_hlb, &QPushButton::clicked, this, &TForMain::showRateWindow);
    connect(btn_jsq, &QPushButton::clicked, this, &TForMain::startCalculator);
    connect(m_wait->startButton(), &QPushButton::clicked, this, &TForMain::startExam);
    // Only uncovers the exam window beneath; no timer or state changes.
    connect(m_wait->viewPaperButton(), &QPushButton::clicked, m_wait.get(), &QWidget::hide);
    connect(m_wait->scoreButton(), &QPushButton::clicked, this, &TForMain::viewScore);
    connect(m_lockdown, &ExamLockdown::keyboardLost, this, &TForMain::showKeyboardNotice);
    // Installed on the application, because a key press goes to the focused child and a filter on
    // this window alone would not see it. eventFilter() therefore has to sort out presses meant
    // for other windows.
    qApp->installEventFilter(this);
}

// The filter goes first, so that no event is passed to a half-destroyed window. release() may
// already have run in closeEvent() or submitPaper(), so it has to bear being called again.
TForMain::~TForMain()
{
    qApp->removeEventFilter(this);
    stopExamTimers();
    if (m_paper)
        m_paper->release();
}

// Stacks a 90 px header, the keyboard notice and the body. In the body the navigation column keeps
// 225 px and the question area gets the rest: at the initial width of 1280 that is 1055 px, less
// any layout margins. Widgets that depend on the exam's state are created hidden here and shown by
// later stages.
void TForMain::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = namedChild<QWidget>(this, "pnlHeader");
    header->setFixedHeight(90);
    header->setAutoFillBackground(true);
    header->setStyleSheet(QStringLiteral("#pnlHeader { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                         "stop:0 #1e5fa8, stop:1 #3f8ad8); }"));
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(20, 10, 20, 10);
    lblSecondsRemain = namedChild<QLabel>(header, "lblSecondsRemain", QStringLiteral("剩余时间: 00:00:00"));
    // The returned font is reused for the score label below, so the header looks the same when the
    // score replaces the countdown.
    const QFont big = setBoldFont(lblSecondsRemain, 19);
    // Red on a light chip: readable on the blue header whatever the palette.
    lblSecondsRemain->setStyleSheet(
        QStringLiteral("color: #d00000; background: #ffffff; border-radius: 4px; padding: 2px 8px;"));
    h->addWidget(lblSecondsRemain);
    // The review's score takes the countdown's place and font.
    lblScore = namedChild<QLabel>(header, "lblScore");
    lblScore->setTextFormat(Qt::PlainText);
    lblScore->setFont(big);
    lblScore->setStyleSheet(lblSecondsRemain->styleSheet());
    lblScore->hide();
    h->addWidget(lblScore);
    h->addStretch();
    btnSaveDaAn = headerButton(header, "btnSaveDaAn", QStringLiteral("保存答案"));
    btnSubmitPaper = headerButton(header, "btnSubmitPaper", QStringLiteral(" 提交试卷"));
    btnExit = headerButton(header, "btnExit", QStringLiteral("退出考试系统"));
    btn_hlb = headerButton(header, "btn_hlb", QStringLiteral("汇率表"));
    btn_jsq = headerButton(header, "btn_jsq", QStringLiteral("计算器"));
    // The list sets the order on screen, which differs from the order of creation: the exit button
    // stands leftmost.
    for (QPushButton *b : {btnExit, btnSaveDaAn, btnSubmitPaper, btn_hlb, btn_jsq})
        h->addWidget(b);
    // submitPaper() shows the exit button once the review is ready; loadExamPaper() shows the rate
    // button when the record's getIfHlb() is "1".
    btnExit->hide();
    btn_hlb->hide();
    h->addSpacing(20);
    auto *names = new QVBoxLayout;
    QFont nameFont(QStringLiteral("宋体"), 16);
    nameFont.setBold(true);
    lbl_idnum = namedChild<QLabel>(header, "lbl_idnum", QStringLiteral("身份证号："));
    lbl_stuname = namedChild<QLabel>(header, "lbl_stuname", QStringLiteral("姓    名："));
    // The name goes above the number. Plain text keeps Qt from reading markup into a learner's
    // data. Both labels stay hidden until placeLearnerLabels() fills them, which it skips in room
    // mode.
    for (QLabel *l : {lbl_stuname, lbl_idnum}) {
        l->setTextFormat(Qt::PlainText);
        l->setFont(nameFont);
        l->setStyleSheet(QStringLiteral("color: purple; background: #ffffff; padding: 0 4px;"));
        l->hide();
        names->addWidget(l);
    }
    h->addLayout(names);
    root->addWidget(header);
    // Shown once another window has taken the keyboard during the exam.
    lblKeyboardNotice = namedChild<QLabel>(this, "lblKeyboardNotice");
    lblKeyboardNotice->setTextFormat(Qt::PlainText);
    lblKeyboardNotice->setAlignment(Qt::AlignCenter);
    setBoldFont(lblKeyboardNotice, 14);
    lblKeyboardNotice->setStyleSheet(QStringLiteral("color: #b00000; background: #fff3b0; padding: 4px;"));
    lblKeyboardNotice->hide();
    root->addWidget(lblKeyboardNotice);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    scrlbxButton = namedChild<ScrollBox>(this, "scrlbxButton");
    scrlbxButton->setFixedWidth(225);
    scrlbxButton->setAccessibleName(QStringLiteral("题号导航"));
    body->addWidget(scrlbxButton);
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    scrlbxPaperExamInfo = namedChild<ScrollBox>(this, "scrlbxPaperExamInfo");
    scrlbxPaperExamInfo->setFixedHeight(50);
    scrlbxPaperExamInfo->setAccessibleName(QStringLiteral("考试名称"));
    scrlbxShiTi = namedChild<ScrollBox>(this, "scrlbxShiTi");
    // There is no sideways scrolling, so the paper has to be laid out for the width this box
    // really has; coverScreen() settles that width before the paper is built.
    scrlbxShiTi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrlbxShiTi->setAccessibleName(QStringLiteral("试卷"));
    scrlbxShiTi->setFont(QFont(QStringLiteral("Tahoma"), 14));
    right->addWidget(scrlbxPaperExamInfo);
    right->addWidget(scrlbxShiTi, 1);
    body->addLayout(right, 1);
    root->addLayout(body, 1);
}

// Gives null when no timer has that name, so a caller with a misspelt name must not use the result
// unchecked.
QTimer *TForMain::timer(const QString &name) const { return findChild<QTimer *>(name); }

void TForMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window can be shown more than once. The flag is set before the call is queued, so a second
    // show event cannot queue the start sequence again.
    if (!m_started) {
        m_started = true;
        // After the window has appeared; exceptions reach the application's
        // handler through the event loop.
        QTimer::singleShot(0, this, &TForMain::runStartSequence);
    }
}

// Runs every 200 ms, so the label follows a change of second with little delay. The end is tested
// before ticking: the tick that uses up the time still updates the label, and the submission
// begins on the next timeout. timeIsUp() stops this timer.
void TForMain::tickCountdown()
{
    if (m_countdown.finished()) {
        timeIsUp();
        return;
    }
    // Kept so that reachedTimeThreshold() receives both ends of the step, which can span more than
    // one second when the event loop was held up. A result of 0 means there is nothing to
    // announce.
    const qint64 before = m_countdown.seconds();
    if (m_countdown.tick(currentUtcSecond())) {
        m_flow.setRemainingSeconds(m_countdown.seconds());
        lblSecondsRemain->setText(remainingTimeText(m_countdown.seconds()));
        if (const qint64 threshold = reachedTimeThreshold(before, m_countdown.seconds()))
            announceTime(timeThresholdText(threshold));
    }
}

void TForMain::announceTime(const QString &text)
{
    // The label's description carries the last notice (DescriptionChanged
    // goes out with it); an alert asks a screen reader to say it now.
    lblSecondsRemain->setAccessibleDescription(text);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(lblSecondsRemain, text);
    announcement.setPoliteness(QAccessible::AnnouncementPoliteness::Assertive);
    QAccessible::updateAccessibility(&announcement);
#else
    QAccessibleEvent alert(lblSecondsRemain, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
#endif
}

// Stopping a stopped timer does nothing, so the several paths that end an exam may each call this.
// tmrCloseCAD is left out: it stops itself.
void TForMain::stopExamTimers()
{
    for (QTimer *t : {tmrSecondsRemain, tmrscbdsj, tmrCheckAnswer, tmrSaveAnswer})
        t->stop();
}

void TForMain::showRateWindow()
{
    // Null until loadExamPaper() has created the table, and again after submitPaper() has dropped
    // it.
    if (m_rateWindow)
        m_rateWindow->show();
}

void TForMain::startCalculator()
{
    // A comma-separated list in order of preference. With "one, two", "one" is looked up first; if
    // it is not found or does not start, "two" is tried with its leading space trimmed. The first
    // program that starts ends the search, and if none does the click has no visible effect.
    const QString configured = ProvkaSettings::calculatorProgram();
    for (const QString &name : configured.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString program = QStandardPaths::findExecutable(name.trimmed());
        if (program.isEmpty())
            continue;
        const platform::SpawnResult started = platform::spawnDetached(program, {});
        if (started.started) {
            // The learner's own choice: its window may have the keyboard.
            m_lockdown->allowProcess(started.pid);
            return;
        }
    }
}

void TForMain::showKeyboardNotice(int count)
{
    lblKeyboardNotice->setText(
        QStringLiteral("考试窗口失去了键盘焦点（第%1次），已记入日志。请在考试窗口中继续答题。").arg(count));
    lblKeyboardNotice->show();
    suite::logNotice(QString(), lblKeyboardNotice->text());
}

// Returning true swallows the event; other events go on to the base class. A press that a child
// ignores travels on to its parent and passes here again, which does no harm: the timer is merely
// restarted.
bool TForMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        // Null for receivers that are not widgets, such as the native window object. The window()
        // test leaves dialogs and other top-level windows alone.
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this) {
            const Qt::KeyboardModifiers m = static_cast<QKeyEvent *>(event)->modifiers();
            const int state = modifierState(m & Qt::ShiftModifier, m & Qt::ControlModifier, m & Qt::AltModifier);
            if (startsTaskManagerTimer(state))
                tmrCloseCAD->start(kTaskManagerTimerMs);
            // Tested apart from the modifiers, so one press can both start the timer and be
            // swallowed.
            if (isSwallowedFunctionKey(static_cast<QKeyEvent *>(event)->key()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// submitPaper() may have released the lockdown and the paper already, so both calls must allow
// repetition. The wait window is hidden too, or it could stay on screen after this one has closed.
void TForMain::closeEvent(QCloseEvent *event)
{
    m_lockdown->release();
    m_paper->release();
    stopExamTimers();
    m_wait->hide();
    QWidget::closeEvent(event);
}

}  // namespace provka
