// The exam window's start stage: the start sequence, the paper request and
// build, restoring answers and the start of the exam.
#include "provka/workflow/exam/main_window.h"

#include "common/prompt.h"
#include "provka/core/app_exception.h"
#include "provka/core/exam_log.h"
#include "provka/paper/views/exam_paper.h"
#include "provka/paper/views/scroll_box.h"
#include "provka/workflow/exam/exam_clipboard.h"
#include "provka/workflow/exam/exam_info_window.h"
#include "provka/workflow/exam/exam_lockdown.h"
#include "provka/workflow/exam/rate_window.h"
#include "provka/workflow/exam/screen_covers.h"
#include "provka/workflow/exam/wait_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

namespace provka {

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
    coverScreen();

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
    // Over everything, inside the exam window that is above other windows.
    m_wait->show();
    m_wait->raise();
}

void TForMain::coverScreen()
{
    // An exam room that allows one display only: nothing of the exam has
    // started yet (no paper asked for), the learner is told why and how to
    // go on.
    if (ScreenCovers::refusesToStart()) {
        const int displays = ScreenCovers::displayCount();
        qCWarning(lcExam).noquote()
            << QStringLiteral("the exam does not start: %1 displays are attached and this machine allows one").arg(displays);
        suite::showMessage(QStringLiteral("提示"), ScreenCovers::refusalText(displays));
        exitProgram();
    }
    m_lockdown->covers().setTitle(m_session.record().getExamName());
    // The header gets its learner labels first: the paper is laid out for
    // the width the question area keeps.
    placeLearnerLabels();
    // Full screen above every other window, no task-bar entry, the keyboard
    // watched until the final submission.
    m_lockdown->engage();
    // The question area has its final width before the paper is laid out.
    layout()->activate();
    QCoreApplication::processEvents();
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
            // Created and filled without being shown: it appears when the
            // learner asks for it.
            if (!m_rateWindow)
                m_rateWindow = new TFrm_hlb(this);
            m_rateWindow->setContent(m_session.state().rateTableCaption, m_session.state().rateTableHtml);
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
    m_lockdown->covers().setTitle(m_session.record().getExamName());
    clearClipboards("the paper shows");
}

}  // namespace provka
