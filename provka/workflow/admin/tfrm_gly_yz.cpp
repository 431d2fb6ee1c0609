#include "provka/workflow/admin/tfrm_gly_yz.h"

#include "common/prompt.h"
#include "provka/core/app_exception.h"
#include "provka/workflow/admin/admin_verification_window.h"
#include "provka/workflow/form_widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace provka {

TFrm_gly_yz::TFrm_gly_yz(ExamSession &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_run(session)
{
    setObjectName(QStringLiteral("TFrm_gly_yz"));
    setWindowTitle(QStringLiteral("管理员验证"));
    setFixedSize(520, 180);

    m_label = placedWidget<QLabel>(this, "Label1", {40, 40, 150, 28}, QStringLiteral("请输入管理员码："));

    edt_yzm = placedWidget<QLineEdit>(this, "edt_yzm", {190, 40, 290, 28});
    // The code is a password: it is never shown on the screen.
    edt_yzm->setEchoMode(QLineEdit::Password);

    btn_qd = placedWidget<QPushButton>(this, "btn_qd", {150, 110, 90, 32}, QStringLiteral("确定"));
    btn_qd->setDefault(true);

    btn_qx = placedWidget<QPushButton>(this, "btn_qx", {280, 110, 90, 32}, QStringLiteral("取消"));

    connect(btn_qd, &QPushButton::clicked, this, [this] { btn_qdClick(); });
    connect(btn_qx, &QPushButton::clicked, this, &QDialog::reject);

    try {
        m_session.createServiceChannel();
    } catch (const std::exception &) {
        // The window stays: the administrator may still cancel.
        suite::showMessage(admin::kAdminCaption, derror::kGenericText);
    }
}

void TFrm_gly_yz::showEvent(QShowEvent *event)
{
    m_run.reset();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TFrm_gly_yz::btn_qdClick()
{
    admin::AdminResubmission::Step step;
    try {
        try {
            step = m_run.confirm(edt_yzm->text());
        } catch (const std::exception &e) {
            // A failed code query ends the program like any other raised error.
            onAppException(&e);
        }
    } catch (const ProgramExit &) {
        // Only under a test's exit handler does the end of the program come
        // back here; the window then closes like the program would.
        m_programEnded = true;
        reject();
        return;
    }
    switch (step) {
    case admin::AdminResubmission::Step::KeepOpen:
        break;
    case admin::AdminResubmission::Step::WrongCode:
        edt_yzm->setFocus();
        edt_yzm->selectAll();
        break;
    case admin::AdminResubmission::Step::Close:
        // The launch handling ends the program once the window is closed.
        accept();
        break;
    }
}

void showAdminVerificationWindow(ExamSession &session)
{
    TFrm_gly_yz window(session);
    window.exec();
}

}  // namespace provka
