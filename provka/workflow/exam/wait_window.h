#pragma once
// The wait screen: paper request and build with their progress, the start
// button, and the submission notices. Given the exam window as parent it
// covers that window from inside (so no window manager can stack it
// beneath the exam window or keep the focus from it); on its own it is a
// full-screen window.
#include "provka/paper/model/paper_progress.h"

#include <QProgressBar>
#include <QWidget>

class QLabel;
class QPushButton;

namespace provka {

// A progress bar whose value is a fraction of a percent, shown with two
// decimals.
class SmoothProgressBar : public QProgressBar {
public:
    explicit SmoothProgressBar(QWidget *parent = nullptr);
    void setPercent(double percent);
    double percent() const { return m_percent; }
    QString text() const override;

private:
    double m_percent = 0;
};

class TForWait : public QWidget, public PaperProgress {
    Q_OBJECT
public:
    explicit TForWait(QWidget *parent = nullptr);

    // The steps other windows run (their hidden message buttons).
    void stepRequest();           // "系统正在请领试卷，请稍等……"
    void stepBuild();             // "系统正在加载试卷，请稍等……", progress 2
    void stepBuildDone();         // progress 100, the start button
    void stepSubmitting();        // "系统正在提交试卷，请稍候……"
    void stepReviewOffer();       // the button that shows the judged paper
    void stepSubmitted();         // "试卷提交成功！", then the score notice
    void showScoreButton();       // the score query button alone

    void advance(double percent) override;
    void setProgress(double percent);
    void hideProgress();

    QPushButton *startButton() const { return btnStartExam; }
    QPushButton *viewPaperButton() const { return btnViewPaper; }
    QPushButton *scoreButton() const { return btn_cxfs; }
    QLabel *tip() const { return lblTip; }
    SmoothProgressBar *progressBar() const { return advsmthprgrsbr1; }

protected:
    void paintEvent(QPaintEvent *) override;
    // Left only through its buttons (the window hides itself when a step
    // is done): the window manager's close does nothing.
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showTip(const QString &text);
    void centreAboveMiddle(QWidget *w);
    void cover();

    QLabel *lblTip;
    SmoothProgressBar *advsmthprgrsbr1;
    QPushButton *btnStartExam;
    QPushButton *btnViewPaper;
    QPushButton *btn_cxfs;
};

}  // namespace provka
