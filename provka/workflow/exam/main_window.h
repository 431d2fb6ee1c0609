#pragma once
// The main exam window: start sequence, the exam screen with its header,
// navigation and question area, the five timers, saving, submitting,
// review and score. During the exam it covers the screen and watches the
// keyboard (ExamLockdown).
#include "provka/workflow/exam/logic/countdown.h"
#include "provka/workflow/exam/logic/exam_flow.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace provka {

class ExamLockdown;
class ExamPaper;
class ExamSession;
class ScrollBox;
class SmartMessage;
class TFrm_hlb;
class TForWait;

class TForMain : public QWidget {
    Q_OBJECT
public:
    explicit TForMain(ExamSession &session, QWidget *parent = nullptr);
    ~TForMain() override;

    // The start sequence; runs once, after the window is first shown.
    void runStartSequence();

    // Operations (the window's internal actions).
    void getExamPaper();
    void loadExamPaper();
    void recoverAnswers();
    void startExam();
    void saveAnswer();           // local save
    void saveButton();           // "保存答案"
    void submitButton();         // " 提交试卷"
    void exitButton();           // "退出考试系统"
    void submitPaper();          // the final submission
    void viewScore();            // score query
    void tickCountdown();
    void showScoreWaitScreen();

    ExamFlow &flow() { return m_flow; }
    ExamPaper &paper() { return *m_paper; }
    TForWait &waitWindow() { return *m_wait; }
    SmartMessage &smartMessage() { return *m_smart; }
    QLabel *scoreLabel() const { return lblScore; }
    QLabel *countdownLabel() const { return lblSecondsRemain; }
    QTimer *timer(const QString &name) const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void stopExamTimers();
    void timeIsUp();
    void closeQuestionBoxes();
    void placeLearnerLabels();
    void coverScreen();
    void showKeyboardNotice(int count);
    void startCalculator();
    void showRateWindow();
    void showScore(const QString &score);
    void announceTime(const QString &text);

    ExamSession &m_session;
    ExamFlow m_flow;
    bool m_started = false;
    // One click, one action: service calls pump events, so these steps
    // must not start again while they run.
    bool m_examStarted = false;
    bool m_submitting = false;
    bool m_queryingScore = false;
    QStringList m_paperText;
    SecondCountdown m_countdown;

    QLabel *lblSecondsRemain;
    QLabel *lblScore;  // the review's score, where the countdown was
    QLabel *lbl_idnum;
    QLabel *lbl_stuname;
    QLabel *lblKeyboardNotice;
    QPushButton *btnSaveDaAn;
    QPushButton *btnSubmitPaper;
    QPushButton *btnExit;
    QPushButton *btn_hlb;
    QPushButton *btn_jsq;
    ScrollBox *scrlbxButton;
    ScrollBox *scrlbxPaperExamInfo;
    ScrollBox *scrlbxShiTi;
    QTimer *tmrSecondsRemain;
    QTimer *tmrSaveAnswer;
    QTimer *tmrscbdsj;
    QTimer *tmrCheckAnswer;
    QTimer *tmrCloseCAD;

    std::unique_ptr<ExamPaper> m_paper;
    std::unique_ptr<TForWait> m_wait;
    SmartMessage *m_smart;
    ExamLockdown *m_lockdown;
    QPointer<TFrm_hlb> m_rateWindow;
};

}  // namespace provka
