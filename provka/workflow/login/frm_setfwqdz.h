#pragma once
// TFrm_setfwqdz: the default exam server host or one of the user's choice,
// stored in "confignew.ini".
#include "provka/workflow/login/guarded_dialog.h"
#include "provka/workflow/login/logic/login_flow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace provka::login {

class TFrm_setfwqdz : public GuardedDialog {
    Q_OBJECT
public:
    // `showInLogin` puts the chosen host into the login window's label.
    explicit TFrm_setfwqdz(ShowHost showInLogin, QWidget *parent = nullptr);

protected:
    void onShown() override;

private:
    void btn_qdClick();

    ShowHost m_showInLogin;
    QRadioButton *rb11;
    QLabel *lbl_mrfwq;
    QRadioButton *rb22;
    QLineEdit *edt_fwq;
    QPushButton *btn_qd;
};

}  // namespace provka::login
