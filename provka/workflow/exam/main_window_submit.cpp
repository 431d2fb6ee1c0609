// The exam window's submission stage: saving, the submit and exit buttons,
// the final submission with its review, and the score.
#include "provka/workflow/exam/main_window.h"

#include "common/prompt.h"
#include "provka/core/app_exception.h"
#include "provka/paper/views/exam_paper.h"
#include "provka/paper/views/scroll_box.h"
#include "provka/workflow/exam/exam_clipboard.h"
#include "provka/workflow/exam/exam_lockdown.h"
#include "provka/workflow/exam/rate_window.h"
#include "provka/workflow/exam/score_windows.h"
#include "provka/workflow/exam/smart_message.h"
#include "provka/workflow/exam/wait_window.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace provka {

// The countdown keeps ticking inside a modal box's own event loop, so time can run out while a
// question is open. Boxes are recognised by their title, which must stay equal to the caption used
// in submitButton() and exitButton(). A rejected question does not count as consent, so the
// waiting handler returns without submitting.
void TForMain::closeQuestionBoxes()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && box->windowTitle() == QLatin1String("提示"))
            box->reject();
}

// The timers stop first, so a later tick cannot enter here again while the submission handles
// events. The learner is not asked, and the earliest-submission check in submitButton() is
// bypassed.
void TForMain::timeIsUp()
{
    stopExamTimers();
    lblSecondsRemain->hide();
    closeQuestionBoxes();
    m_smart->showNotice(QStringLiteral("考试规定时间已用完，系统正在自动提交试卷，请稍等..."),
                        SmartMessage::Background::GreenToTeal);
    // Must be set before submitPaper(), which works from the same record; exitButton() sets "1"
    // instead.
    m_session.record().setSubmitType(QStringLiteral("4"));
    if (m_session.record().getIfHlb() == QLatin1String("1") && m_rateWindow)
        m_rateWindow->hide();
    submitPaper();
}

// Reads the answers out of the paper's views, so it has to run before m_paper->release().
void TForMain::saveAnswer() { m_flow.localSave(m_paper->answerLines(m_session.record())); }

void TForMain::saveButton()
{
    // localSave() returns nothing used here; the outcome is read from this shared flag. Without
    // the reset, a failure left by an earlier automatic save would be reported for this one.
    m_session.state().saveFailed = QStringLiteral("0");
    saveAnswer();
    if (m_session.state().saveFailed == QLatin1String("1"))
        m_smart->showNotice(QStringLiteral("答案保存失败"), SmartMessage::Background::WhiteToTeal);
    else
        m_smart->showNotice(QStringLiteral("答案保存成功！"), SmartMessage::Background::GreenToTeal);
}

// An empty notice means that submitting is allowed by now. Both questions must be answered with
// OK; any other answer leaves the exam running. The exit button comes through here too and meets
// the same checks.
void TForMain::submitButton()
{
    if (m_submitting)
        return;
    const QString notice = m_flow.earliestSubmissionNotice();
    if (!notice.isEmpty()) {
        m_smart->showNotice(notice, SmartMessage::Background::WhiteToTeal);
        return;
    }
    // The table stays on top of other windows and could cover the questions that follow.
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
    // submitPaper() sets this to "1" when it opens the review, so leaving then needs no further
    // submission.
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

// Saving and scoring need the live paper, so both come before release(); the flow is given only
// the finished score. The running flag is not cleared afterwards, which makes the submission final
// for this window.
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
    m_lockdown->release();
    clearClipboards("the final submission");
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
            // deleteLater() keeps the object alive for now, so the QPointer would not clear itself
            // yet. loadExamPaper() creates a new table only when it finds null here.
            m_rateWindow = nullptr;
        }
        m_wait->stepSubmitted();
        m_session.record().setIfSubmit(QStringLiteral("1"));
        // The paper was released above, so it is built again from m_paperText, kept since the
        // paper request. The answers must be back in place before markPaper() marks them.
        loadExamPaper();
        recoverAnswers();
        showScore(m_paper->markPaper(m_session.record().getIfSee()));
        m_paper->disableViews();
        // Comes after loadExamPaper(), which may just have shown the rate button again. The casts
        // give the list one element type.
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
        // The button was connected to viewScore() in the constructor.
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
    // The query can be started from the wait window or from the score wait screen, and the flag
    // covers both. It is not reset, because finishAfterScore() follows once the score window has
    // been closed.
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
    // exec() blocks here, so the callback's use of this window stays valid while the screen is
    // open.
    TFrm_scorewait screen([this] { viewScore(); }, this);
    screen.exec();
}

}  // namespace provka
