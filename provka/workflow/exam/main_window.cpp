#include "provka/workflow/exam/main_window.h"

#include "common/prompt.h"
#include "platform/spawn.h"
#include "provka/core/app_exception.h"
#include "provka/core/key_guard.h"
#include "provka/core/provka_settings.h"
#include "provka/paper/views/exam_paper.h"
#include "provka/paper/views/scroll_box.h"
#include "provka/workflow/exam/exam_info_window.h"
#include "provka/workflow/exam/rate_window.h"
#include "provka/workflow/exam/score_windows.h"
#include "provka/workflow/exam/smart_message.h"
#include "provka/workflow/exam/taskbar_hints.h"
#include "provka/workflow/exam/wait_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace provka {
namespace {

QTimer *makeTimer(QObject *owner, const char *name, int intervalMs)
{
    auto *t = new QTimer(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(intervalMs);
    return t;
}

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

TForMain::TForMain(ExamSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_flow(session), m_wait(std::make_unique<TForWait>()),
      m_smart(new SmartMessage(this))
{
    setObjectName(QStringLiteral("ForMain"));
    setWindowTitle(QStringLiteral("在线考试系统"));
    resize(1280, 541);
    buildLayout();
    m_paper = std::make_unique<ExamPaper>(scrlbxShiTi, scrlbxButton, scrlbxPaperExamInfo);

    tmrSecondsRemain = makeTimer(this, "tmrSecondsRemain", 200);
    tmrSaveAnswer = makeTimer(this, "tmrSaveAnswer", 1000);
    tmrscbdsj = makeTimer(this, "tmrscbdsj", 1000);
    tmrCheckAnswer = makeTimer(this, "tmrCheckAnswer", 1000);
    tmrCloseCAD = makeTimer(this, "tmrCloseCAD", kTaskManagerTimerMs);
    connect(tmrSecondsRemain, &QTimer::timeout, this, &TForMain::tickCountdown);
    connect(tmrSaveAnswer, &QTimer::timeout, this, &TForMain::saveAnswer);
    connect(tmrscbdsj, &QTimer::timeout, this, [this] { m_flow.uploadLocalTime(); });
    connect(tmrCheckAnswer, &QTimer::timeout, this, [this] { m_paper->checkAnswers(); });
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
    connect(m_wait->viewPaperButton(), &QPushButton::clicked, m_wait.get(), &QWidget::hide);
    connect(m_wait->scoreButton(), &QPushButton::clicked, this, &TForMain::viewScore);
    qApp->installEventFilter(this);
}

TForMain::~TForMain()
{
    qApp->removeEventFilter(this);
    stopExamTimers();
    if (m_paper)
        m_paper->release();
}

void TForMain::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setFixedHeight(90);
    header->setAutoFillBackground(true);
    header->setStyleSheet(QStringLiteral("#pnlHeader { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                         "stop:0 #1e5fa8, stop:1 #3f8ad8); }"));
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(20, 10, 20, 10);
    lblSecondsRemain = new QLabel(QStringLiteral("剩余时间: 00:00:00"), header);
    lblSecondsRemain->setObjectName(QStringLiteral("lblSecondsRemain"));
    QFont big = lblSecondsRemain->font();
    big.setPointSize(19);
    big.setBold(true);
    lblSecondsRemain->setFont(big);
    lblSecondsRemain->setStyleSheet(QStringLiteral("color: red;"));
    h->addWidget(lblSecondsRemain);
    // The review's score takes the countdown's place and font.
    lblScore = new QLabel(header);
    lblScore->setObjectName(QStringLiteral("lblScore"));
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
    for (QPushButton *b : {btnExit, btnSaveDaAn, btnSubmitPaper, btn_hlb, btn_jsq})
        h->addWidget(b);
    btnExit->hide();
    btn_hlb->hide();
    h->addSpacing(20);
    auto *names = new QVBoxLayout;
    QFont nameFont(QStringLiteral("宋体"), 16);
    nameFont.setBold(true);
    lbl_idnum = new QLabel(QStringLiteral("身份证号："), header);
    lbl_idnum->setObjectName(QStringLiteral("lbl_idnum"));
    lbl_stuname = new QLabel(QStringLiteral("姓    名："), header);
    lbl_stuname->setObjectName(QStringLiteral("lbl_stuname"));
    for (QLabel *l : {lbl_stuname, lbl_idnum}) {
        l->setTextFormat(Qt::PlainText);
        l->setFont(nameFont);
        l->setStyleSheet(QStringLiteral("color: purple;"));
        l->hide();
        names->addWidget(l);
    }
    h->addLayout(names);
    root->addWidget(header);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    scrlbxButton = new ScrollBox(this);
    scrlbxButton->setObjectName(QStringLiteral("scrlbxButton"));
    scrlbxButton->setFixedWidth(225);
    body->addWidget(scrlbxButton);
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    scrlbxPaperExamInfo = new ScrollBox(this);
    scrlbxPaperExamInfo->setObjectName(QStringLiteral("scrlbxPaperExamInfo"));
    scrlbxPaperExamInfo->setFixedHeight(50);
    scrlbxShiTi = new ScrollBox(this);
    scrlbxShiTi->setObjectName(QStringLiteral("scrlbxShiTi"));
    scrlbxShiTi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrlbxShiTi->setFont(QFont(QStringLiteral("Tahoma"), 14));
    right->addWidget(scrlbxPaperExamInfo);
    right->addWidget(scrlbxShiTi, 1);
    body->addLayout(right, 1);
    root->addLayout(body, 1);
}

QTimer *TForMain::timer(const QString &name) const { return findChild<QTimer *>(name); }

void TForMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_covering)
        hideFromTaskbar(this);  // before the window is mapped again
    if (!m_started) {
        m_started = true;
        // After the window has appeared; exceptions reach the application's
        // handler through the event loop.
        QTimer::singleShot(0, this, &TForMain::runStartSequence);
    }
}

void TForMain::runStartSequence()
{
    m_flow.runWriteTest();
    if (m_flow.runStartChecks() == ExamFlow::StartDecision::SecondSubmissionDue) {
        if (m_flow.secondSubmission(false) == ExamFlow::SecondOutcome::ShowScoreScreen)
            showScoreWaitScreen();
        return;
    }
    {
        TForExamInfo info(m_flow, [this] { showScoreWaitScreen(); }, this);
        // The screen is left only through its buttons: "进入考试" accepts,
        // "退出考试系统" ends the program.
        if (info.exec() != QDialog::Accepted)
            exitProgram();
    }
    // The exam screen covers the whole screen without a border. The header
    // gets its learner labels first: the paper is laid out for the width the
    // question area keeps.
    placeLearnerLabels();
    m_covering = true;
    setWindowFlag(Qt::FramelessWindowHint, true);
    // (Never narrower than the header needs, so the paper is laid out for
    // the width it is shown in.)
    layout()->activate();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(QRect(screen->geometry().topLeft(),
                          screen->geometry().size().expandedTo(layout()->totalMinimumSize())));
    show();
    hideFromTaskbar(this);
    // The question area has its final width before the paper is laid out.
    layout()->activate();
    QCoreApplication::processEvents();

    m_wait->show();
    m_wait->stepRequest();
    getExamPaper();
    if (m_paperText.isEmpty())
        return;
    m_wait->stepBuild();
    loadExamPaper();
    if (m_session.record().getExamState() == QLatin1String("1")) {
        m_wait->setProgress(95);
        recoverAnswers();
    }
    m_wait->stepBuildDone();
    m_wait->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_wait->show();
    m_wait->raise();
}

void TForMain::placeLearnerLabels()
{
    const RunState &s = m_session.state();
    if (s.roomMode())
        return;
    lbl_idnum->setText(QStringLiteral("身份证号：") + s.studentIdNumber);
    lbl_stuname->setText(QStringLiteral("姓    名：") + s.studentName);
    lbl_idnum->show();
    lbl_stuname->show();
}

void TForMain::getExamPaper()
{
    const ExamFlow::PaperRequest request = m_flow.requestPaper(m_wait.get());
    switch (request.kind) {
    case ExamFlow::PaperRequest::Kind::Paper:
        m_paperText = request.paperText;
        break;
    case ExamFlow::PaperRequest::Kind::ForcedSubmissionScore:
        m_wait->hideProgress();
        m_wait->hide();
        showScoreWaitScreen();
        break;
    case ExamFlow::PaperRequest::Kind::Nothing:
        break;
    }
}

void TForMain::loadExamPaper()
{
    try {
        m_wait->setProgress(5);
        m_paper->build(m_paperText, m_session.record(), m_wait.get());
        scrlbxShiTi->setFocus();
        if (m_session.record().getIfHlb() == QLatin1String("1")) {
            btn_hlb->setText(m_session.state().rateTableCaption);
            btn_hlb->show();
            if (!m_rateWindow)
                m_rateWindow = new TFrm_hlb(this);
            m_rateWindow->setContent(m_session.state().rateTableCaption, m_session.state().rateTableHtml);
            m_rateWindow->show();
            m_rateWindow->hide();
        }
    } catch (const ProgramExit &) {
        throw;
    } catch (const std::exception &) {
        m_wait->hideProgress();
        TExamVO &r = m_session.record();
        r.setExamState(QStringLiteral("0"));
        r.setExamStateMX(QStringLiteral("0-2"));
        r.setToFile(m_session.home());
        m_session.reportExamState();
        suite::showMessage(QStringLiteral("提示"), QStringLiteral("系统生成试卷异常！"));
        m_session.deleteExamFiles();
        exitProgram();
    }
}

void TForMain::recoverAnswers()
{
    const QStringList lines = m_flow.answersToRestore();
    m_paper->restoreAnswers(lines, m_session.record(), m_wait.get());
    tmrCheckAnswer->stop();
    m_paper->checkAnswers();
}

void TForMain::startExam()
{
    if (m_examStarted)
        return;
    m_examStarted = true;
    m_wait->startButton()->setEnabled(false);
    const ExamFlow::Intervals iv = m_flow.startExam();
    tmrCheckAnswer->start();
    m_countdown.start(m_flow.remainingSeconds(), currentUtcSecond());
    lblSecondsRemain->setText(remainingTimeText(m_countdown.seconds()));
    tmrSecondsRemain->start();
    if (iv.autoSaveMs > 0) {
        tmrSaveAnswer->setInterval(iv.autoSaveMs);
        tmrSaveAnswer->start();
    }
    if (iv.uploadMs > 0) {
        tmrscbdsj->setInterval(iv.uploadMs);
        tmrscbdsj->start();
    }
    m_wait->startButton()->hide();
    m_wait->hide();
    raise();
    activateWindow();
}

void TForMain::tickCountdown()
{
    if (m_countdown.finished()) {
        timeIsUp();
        return;
    }
    if (m_countdown.tick(currentUtcSecond())) {
        m_flow.setRemainingSeconds(m_countdown.seconds());
        lblSecondsRemain->setText(remainingTimeText(m_countdown.seconds()));
    }
}

void TForMain::stopExamTimers()
{
    for (QTimer *t : {tmrSecondsRemain, tmrscbdsj, tmrCheckAnswer, tmrSaveAnswer})
        t->stop();
}

void TForMain::closeQuestionBoxes()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && box->windowTitle() == QLatin1String("提示"))
            box->reject();
}

void TForMain::timeIsUp()
{
    stopExamTimers();
    lblSecondsRemain->hide();
    closeQuestionBoxes();
    m_smart->showNotice(QStringLiteral("考试规定时间已用完，系统正在自动提交试卷，请稍等..."),
                        SmartMessage::Background::GreenToTeal);
    m_session.record().setSubmitType(QStringLiteral("4"));
    if (m_session.record().getIfHlb() == QLatin1String("1") && m_rateWindow)
        m_rateWindow->hide();
    submitPaper();
}

void TForMain::saveAnswer() { m_flow.localSave(m_paper->answerLines(m_session.record())); }

void TForMain::saveButton()
{
    m_session.state().saveFailed = QStringLiteral("0");
    saveAnswer();
    if (m_session.state().saveFailed == QLatin1String("1"))
        m_smart->showNotice(QStringLiteral("答案保存失败"), SmartMessage::Background::WhiteToTeal);
    else
        m_smart->showNotice(QStringLiteral("答案保存成功！"), SmartMessage::Background::GreenToTeal);
}

void TForMain::submitButton()
{
    if (m_submitting)
        return;
    const QString notice = m_flow.earliestSubmissionNotice();
    if (!notice.isEmpty()) {
        m_smart->showNotice(notice, SmartMessage::Background::WhiteToTeal);
        return;
    }
    if (m_session.record().getIfHlb() == QLatin1String("1") && m_rateWindow)
        m_rateWindow->hide();
    const QString caption = QStringLiteral("提示");
    if (suite::askQuestion(caption, QStringLiteral("请确认是否提交试卷？"), suite::PromptButtons::OkCancel) !=
        suite::PromptAnswer::Ok)
        return;
    if (suite::askQuestion(caption, QStringLiteral("请再次确认是否提交试卷？"), suite::PromptButtons::OkCancel) !=
        suite::PromptAnswer::Ok)
        return;
    submitPaper();
}

void TForMain::exitButton()
{
    if (m_session.record().getIfSubmit() == QLatin1String("1")) {
        close();
        return;
    }
    if (suite::askQuestion(QStringLiteral("提示"),
                           QStringLiteral("退出考试系统，系统会自动提交试卷，是否要退出考试系统？")) ==
        suite::PromptAnswer::Yes) {
        m_session.record().setSubmitType(QStringLiteral("1"));
        submitButton();
    }
}

void TForMain::submitPaper()
{
    // Runs once: a click or a countdown tick while the submission pumps
    // events finds it running.
    if (m_submitting)
        return;
    m_submitting = true;
    stopExamTimers();
    btnSubmitPaper->setEnabled(false);
    btnSaveDaAn->setEnabled(false);
    btnExit->setEnabled(false);
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    m_wait->show();
    m_wait->raise();
    m_wait->stepSubmitting();
    lblSecondsRemain->hide();
    m_flow.prepareSubmission();
    saveAnswer();
    const QString score = m_paper->scorePaper();
    m_paper->release();
    switch (m_flow.submitPaper(score)) {
    case ExamFlow::SubmitOutcome::Review: {
        // Freed once the event loop is back here; the review builds its
        // own window, never a load into this one.
        if (m_rateWindow) {
            m_rateWindow->hide();
            m_rateWindow->deleteLater();
            m_rateWindow = nullptr;
        }
        m_wait->stepSubmitted();
        m_session.record().setIfSubmit(QStringLiteral("1"));
        loadExamPaper();
        recoverAnswers();
        showScore(m_paper->markPaper(m_session.record().getIfSee()));
        m_paper->disableViews();
        for (QWidget *w : {static_cast<QWidget *>(btn_jsq), static_cast<QWidget *>(btn_hlb),
                           static_cast<QWidget *>(btnSaveDaAn), static_cast<QWidget *>(btnSubmitPaper)})
            w->hide();
        btnExit->setEnabled(true);
        btnExit->show();
        m_flow.deleteExamFiles();
        m_wait->stepReviewOffer();
        break;
    }
    case ExamFlow::SubmitOutcome::ScoreQuery:
        m_wait->showScoreButton();
        break;
    case ExamFlow::SubmitOutcome::Nothing:
        break;
    }
}

void TForMain::showScore(const QString &score)
{
    lblScore->setFont(lblSecondsRemain->font());
    lblScore->setText(QStringLiteral("您的得分： ") + score);
    lblSecondsRemain->hide();
    lblScore->show();
    suite::logNotice(QString(), lblScore->text());
}

void TForMain::viewScore()
{
    if (m_queryingScore)
        return;
    m_queryingScore = true;
    m_wait->scoreButton()->setEnabled(false);
    const QString text = m_flow.queryScoreText();
    TFrm_stuscore::showScore(text, this);
    m_flow.finishAfterScore();
}

void TForMain::showScoreWaitScreen()
{
    TFrm_scorewait screen([this] { viewScore(); }, this);
    screen.exec();
}

void TForMain::showRateWindow()
{
    if (m_rateWindow)
        m_rateWindow->show();
}

void TForMain::startCalculator()
{
    const QString configured = ProvkaSettings::calculatorProgram();
    for (const QString &name : configured.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString program = QStandardPaths::findExecutable(name.trimmed());
        if (!program.isEmpty() && platform::spawnDetached(program, {}).started)
            return;
    }
}

bool TForMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this) {
            const Qt::KeyboardModifiers m = static_cast<QKeyEvent *>(event)->modifiers();
            const int state = modifierState(m & Qt::ShiftModifier, m & Qt::ControlModifier, m & Qt::AltModifier);
            if (startsTaskManagerTimer(state))
                tmrCloseCAD->start(kTaskManagerTimerMs);
            if (isSwallowedFunctionKey(static_cast<QKeyEvent *>(event)->key()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForMain::closeEvent(QCloseEvent *event)
{
    m_paper->release();
    stopExamTimers();
    m_wait->hide();
    QWidget::closeEvent(event);
}

}  // namespace provka
