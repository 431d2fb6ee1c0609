#pragma once
// TFrm_gly_yz: asks for the administrator code, then re-submits every stored
// record of this computer.
#include "provka/core/exam_session.h"
#include "provka/workflow/admin/logic/admin_resubmission.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace provka {

class TFrm_gly_yz : public QDialog {
public:
    explicit TFrm_gly_yz(ExamSession &session, QWidget *parent = nullptr);

    const admin::AdminResubmission &resubmission() const { return m_run; }
    // True once a handler ended the program (seen only when a test's exit
    // handler lets exitProgram() return by throwing).
    bool programEnded() const { return m_programEnded; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btn_qdClick();

    ExamSession &m_session;
    admin::AdminResubmission m_run;
    QLabel *m_label = nullptr;
    QLineEdit *edt_yzm = nullptr;
    QPushButton *btn_qd = nullptr;
    QPushButton *btn_qx = nullptr;
    bool m_programEnded = false;
};

}  // namespace provka
