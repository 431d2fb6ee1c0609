/*
 * Shows the screen between login and the exam paper, and lets the learner enter, leave, ask for a
 * score or submit again. The constructor builds the fixed widgets; showEvent() then reads the run
 * state on every show to choose the visible buttons, lay out the exam details and start the wait
 * for the next exam. A timer counts that wait down, writes it back to the state and finally frees
 * the enter button. Score queries and second submissions are passed to ExamFlow.
 */
#include "provka/workflow/exam/exam_info_window.h"

#include "common/prompt.h"
#include "provka/core/app_exception.h"
#include "provka/core/key_guard.h"
#include "provka/workflow/exam/logic/countdown.h"
#include "provka/workflow/exam/logic/exam_flow.h"
#include "provka/workflow/exam/score_windows.h"
#include "provka/workflow/form_widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

namespace provka {
namespace {

QLabel *notice(QWidget *parent, const char *name, const QString &text, int top)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(60, top, 600, 24);
    return label;
}

}  // namespace

TForExamInfo::TForExamInfo(ExamFlow &flow, std::function<void()> showScoreScreen, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_flow(flow),
      m_showScoreScreen(std::move(showScoreScreen)), m_nextExam(std::make_unique<SecondCountdown>())
{
    setObjectName(QStringLiteral("ForExamInfo"));
    setFixedSize(700, 450);
    // Its own light background (paintEvent): dark text on it under any palette.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    setModal(true);
    // Needs the fixed size set above, since rect() supplies the half width and height to subtract.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    auto *lblTip = notice(this, "lblTip", QStringLiteral("注意事项："), 20);
    setBoldFont(lblTip);
    notice(this, "lblcont1", QStringLiteral("1．考试中发生断电、死机等情况，可重启本机，在答题时间内继续答题；"), 48);
    notice(this, "lblcont3", QStringLiteral("2．考试中发生断网情况，可继续答题，待网络正常后再提交试卷；"), 74);
    notice(this, "lblcont2", QStringLiteral("3．提交试卷失败时，需在本机上继续提交直至成功，如换机器提交，则本次成绩为0。"), 100);

    // Only the size is set here; buildInfoLabels() places both buttons, as their height on the
    // screen depends on the details above them.
    btnEnterExam = namedChild<QPushButton>(this, "btnEnterExam", QStringLiteral("进入考试"));
    btnExitExam = namedChild<QPushButton>(this, "btnExitExam", QStringLiteral("退出考试系统"));
    for (QPushButton *b : {btnEnterExam, btnExitExam})
        b->resize(130, 34);
    lbl_tishi = namedChild<QLabel>(this, "lbl_tishi", QStringLiteral("请认真核实您的姓名"));
    lbl_tishi->setTextFormat(Qt::PlainText);  // the service's message, as written
    lbl_tishi->setStyleSheet(QStringLiteral("color: red;"));
    lbl_tishi->setGeometry(70, 380, 560, 30);
    lblJlkcRemain = namedChild<QLabel>(this, "lblJlkcRemain", QStringLiteral("距下一场考试还有:00:00:00"));
    setBoldFont(lblJlkcRemain, 19);
    lblJlkcRemain->setStyleSheet(QStringLiteral("color: red;"));
    lblJlkcRemain->setGeometry(70, 410, 600, 36);
    lblJlkcRemain->hide();
    btn_cxcj = placedWidget<QPushButton>(this, "btn_cxcj", {540, 20, 140, 34}, QStringLiteral("成 绩    查 询"));
    btn_sub = placedWidget<QPushButton>(this, "btn_sub", {540, 60, 140, 34}, QStringLiteral("二 次    提 交  答 案"));
    tmrJlkcRemain = namedChild<QTimer>(this, "tmrJlkcRemain");
    // Polls five times a second against a clock of whole seconds, so the display follows a change
    // of second closely.
    tmrJlkcRemain->setInterval(200);

    connect(tmrJlkcRemain, &QTimer::timeout, this, &TForExamInfo::tickNextExam);
    connect(btnEnterExam, &QPushButton::clicked, this, &TForExamInfo::enterExam);
    connect(btnExitExam, &QPushButton::clicked, this, &TForExamInfo::leave);
    connect(btn_cxcj, &QPushButton::clicked, this, &TForExamInfo::scoreByLogin);
    connect(btn_sub, &QPushButton::clicked, this, &TForExamInfo::submitAgain);
}

// Defined here because the header only forward-declares SecondCountdown, and unique_ptr needs the
// complete type to delete it.
TForExamInfo::~TForExamInfo() = default;

void TForExamInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const RunState &s = m_flow.session().state();
    btn_cxcj->setVisible(s.scoreQueryVisible == QLatin1String("1"));
    btn_sub->setVisible(s.submitAgainFlag == QLatin1String("cansubmitagain"));
    // Only the exact text "0" refuses entry; an empty value allows it. The red message takes the
    // place of the button when entry is refused.
    const bool enter = s.enterAllowed != QLatin1String("0");
    btnEnterExam->setVisible(enter);
    lbl_tishi->setVisible(!enter);
    if (!enter)
        lbl_tishi->setText(s.enterMessage);
    buildInfoLabels();
    // Text that is not a number converts to 0, which means no wait.
    const qint64 toNext = s.secondsToNextExam.toLongLong();
    if (!s.roomMode() && toNext > 0) {
        btnEnterExam->setEnabled(false);
        lblJlkcRemain->show();
        m_nextExam->start(toNext, currentUtcSecond());
        tmrJlkcRemain->start();
    }
}

void TForExamInfo::buildInfoLabels()
{
    // Every show builds the labels afresh, so those of an earlier show must go first or they would
    // lie underneath.
    releaseInfoLabels();
    const RunState &s = m_flow.session().state();
    QString text = m_flow.session().record().getStuExamInfo();
    if (s.roomMode())
        text = QStringLiteral("考生姓名：") + s.studentName + QStringLiteral("|身份证号：") + s.studentIdNumber +
               QLatin1Char('|') + text;
    static const QRegularExpression separators(QStringLiteral("[|\\r\\n]"));
    int top = 150;
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(12);
    // A line end of \r\n leaves an empty piece between its two separators; skipping empty parts
    // keeps it from becoming a blank label.
    for (const QString &piece : text.split(separators, Qt::SkipEmptyParts)) {
        auto *label = new QLabel(piece, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        label->setWordWrap(true);
        label->setGeometry(70, top, width() - 60, 10);
        // The height can only be worked out once font and word wrap are set; long details then
        // take several lines and push the next label down.
        label->resize(width() - 60, label->heightForWidth(width() - 60));
        // Children added while the parent is already being shown stay hidden unless shown
        // explicitly.
        label->show();
        m_infoLabels << label;
        top += label->height() + 13;
    }
    // Measured from the top of the last label. With two labels 20 high, the second lies at 150 +
    // 20 + 13 = 183 and the buttons at 233.
    const int buttonsTop = m_infoLabels.isEmpty() ? 150 : m_infoLabels.last()->y() + 50;
    btnEnterExam->move(200, buttonsTop);
    btnExitExam->move(370, buttonsTop);
}

void TForExamInfo::releaseInfoLabels()
{
    // Deletes at once, so pointers taken earlier from infoLabels() are dead after this. Each label
    // removes itself from its parent, which therefore does not delete it again.
    qDeleteAll(m_infoLabels);
    m_infoLabels.clear();
}

void TForExamInfo::tickNextExam()
{
    RunState &s = m_flow.session().state();
    // The end is looked at before ticking, so the button is freed on the timeout after the one
    // that finished the countdown.
    if (m_nextExam->finished()) {
        tmrJlkcRemain->stop();
        btnEnterExam->setEnabled(true);
        lblJlkcRemain->hide();
        // showEvent() reads this value; at "0" another show does not start the wait again.
        s.secondsToNextExam = QStringLiteral("0");
        return;
    }
    if (m_nextExam->tick(currentUtcSecond())) {
        // Kept in the state as well as on the label, so a window shown again continues with the
        // time left.
        s.secondsToNextExam = QString::number(m_nextExam->seconds());
        lblJlkcRemain->setText(nextExamText(m_nextExam->seconds()));
    }
}

void TForExamInfo::enterExam()
{
    closeTaskManager();
    releaseInfoLabels();
    // reject() does nothing in this class, so accept() is what closes the window.
    accept();
}

void TForExamInfo::leave()
{
    if (suite::askQuestion(QStringLiteral("提示"), QStringLiteral("是否要退出考试系统？")) == suite::PromptAnswer::Yes)
        exitProgram();
}

void TForExamInfo::scoreByLogin()
{
    // One query per click: the call pumps events.
    btn_cxcj->setEnabled(false);
    const QString text = m_flow.scoreByLoginText();
    // An empty text means there is nothing to show, and no score window opens.
    if (!text.isEmpty())
        TFrm_stuscore::showScore(text, this);
    btn_cxcj->setEnabled(true);
}

void TForExamInfo::submitAgain()
{
    // One submission per click: the call pumps events.
    btn_sub->setEnabled(false);
    if (m_flow.secondSubmission(true) == ExamFlow::SecondOutcome::ShowScoreScreen) {
        if (m_showScoreScreen)
            m_showScoreScreen();
        // The button stays disabled on this path, so this window cannot submit a further time; any
        // other outcome enables it again for another try.
        return;
    }
    btn_sub->setEnabled(true);
}

void TForExamInfo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xe8, 0xf4, 0xff));
    g.setColorAt(1, QColor(0xc4, 0xdc, 0xf2));
    p.fillRect(rect(), g);
}

}  // namespace provka
