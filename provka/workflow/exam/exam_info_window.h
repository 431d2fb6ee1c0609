#pragma once
// The exam information screen: notices, the learner's exam details, enter
// or leave, the next-exam countdown, score query and second submission.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace provka {

class ExamFlow;
class SecondCountdown;

class TForExamInfo : public QDialog {
    Q_OBJECT
public:
    // `showScoreScreen` runs after a second submission that offers the
    // score query.
    TForExamInfo(ExamFlow &flow, std::function<void()> showScoreScreen, QWidget *parent = nullptr);
    ~TForExamInfo() override;

    QList<QLabel *> infoLabels() const { return m_infoLabels; }

    // Left only through its buttons: Escape and the window manager's close
    // do nothing (a learner the service refused must not enter by a key).
    void reject() override {}

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void buildInfoLabels();
    void releaseInfoLabels();
    void tickNextExam();
    void enterExam();
    void leave();
    void scoreByLogin();
    void submitAgain();

    ExamFlow &m_flow;
    std::function<void()> m_showScoreScreen;
    QPushButton *btnEnterExam;
    QPushButton *btnExitExam;
    QPushButton *btn_cxcj;
    QPushButton *btn_sub;
    QLabel *lbl_tishi;
    QLabel *lblJlkcRemain;
    QTimer *tmrJlkcRemain;
    QList<QLabel *> m_infoLabels;
    std::unique_ptr<SecondCountdown> m_nextExam;
};

}  // namespace provka
