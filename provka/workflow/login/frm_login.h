/*
 * A login window that takes the exam nature and the learner's credentials from its own controls
 * and works on a session handed in by its creator. Its base class centres it and calls onShown()
 * each time the program shows it.
 */
#pragma once
// TFrm_Login: identity-card number, password and exam nature.
#include "provka/core/exam_session.h"
#include "provka/workflow/login/guarded_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace provka::login {

class TFrm_Login : public GuardedDialog {
    Q_OBJECT
public:
    explicit TFrm_Login(ExamSession &session, QWidget *parent = nullptr);

    bool formalChosen() const;
    QString idNumber() const;
    QString password() const;
    void showServerHost(const QString &host);

protected:
    void onShown() override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Btn_Login1Click();
    void btn_setdzClick();
    void showExamList();
    void quit();

    // Held by reference, so the session must outlive this window. What a login leaves in the
    // session's state is still there after the window closes.
    ExamSession &m_session;
    QLabel *lbl_fwqdz;
    QPushButton *btn_setdz;
    QRadioButton *rb_zs;
    QRadioButton *rb_mn;
    QLineEdit *Edit_UserName;
    QLineEdit *Edit_Pass;
    QPushButton *Btn_Login1;
    QPushButton *btn2;
    QLabel *img3;
};

}  // namespace provka::login
