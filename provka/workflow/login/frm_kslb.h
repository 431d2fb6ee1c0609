#pragma once
// TFrm_kslb: the exams the login offered, one of which the learner ticks.
#include "provka/core/exam_session.h"
#include "provka/workflow/login/guarded_dialog.h"
#include "provka/workflow/login/logic/login_flow.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace provka::login {

// What the exam list takes from the login window.
struct ExamListContext {
    bool formal = true;  // rb_zs
    QString idNumber;    // as typed
    QString password;    // as typed
    ShowHost showHost;   // the login window's server label
};

class TFrm_kslb : public GuardedDialog {
    Q_OBJECT
public:
    TFrm_kslb(ExamSession &session, ExamListContext context, QWidget *parent = nullptr);

    // Grid columns.
    enum Column { ColTick = 0, ColName = 1, ColId = 2, ColHost = 3, ColSpare = 4, ColumnCount = 5 };

protected:
    void onShown() override;

private:
    void fill();
    void itemChanged(QTableWidgetItem *item);
    void Btn_qdClick();
    void btn_bmClick();

    ExamSession &m_session;
    ExamListContext m_context;
    bool m_ticking = false;
    QTableWidget *dbdvgrd1;
    QLabel *lbl_ts;
    QPushButton *Btn_qd;
    QPushButton *btn_bm;
};

}  // namespace provka::login
