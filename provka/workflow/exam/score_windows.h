#pragma once
// The score window and the full-screen score wait window.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace provka {

class TFrm_stuscore : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_stuscore(const QString &text, QWidget *parent = nullptr);
    // Shows `text` modally (logged as a notice; closes by itself when
    // nobody is at the screen).
    static void showScore(const QString &text, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *lbl_fenshu;
};

// Covers the screen with one button that runs the score query.
class TFrm_scorewait : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_scorewait(std::function<void()> queryScore, QWidget *parent = nullptr);

    // Left only through the score query, which ends the program: Escape and
    // the window manager's close do nothing.
    void reject() override {}

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *btn_cxfs;
};

// The screen the wait screens cover (in the window manager's full-screen
// state, which also covers panels and task bars), and the point 200 px above
// its centre where they put their main control.
QRect coverGeometry();
QPoint centredAboveMiddle(const QSize &control, const QRect &area);

}  // namespace provka
