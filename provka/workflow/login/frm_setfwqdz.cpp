/*
 * Lets the user pick the default exam server host or type another one. The constructor only builds
 * the controls; onShown() fills them from the stored setting each time the program shows the
 * window. The button stores the choice first and only then passes the resulting host to the
 * caller's callback and closes.
 */
#include "provka/workflow/login/frm_setfwqdz.h"

#include "provka/core/provka_settings.h"
#include "provka/workflow/login/logic/server_address.h"
#include "provka/workflow/form_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace provka::login {

TFrm_setfwqdz::TFrm_setfwqdz(ShowHost showInLogin, QWidget *parent)
    : GuardedDialog(parent), m_showInLogin(std::move(showInLogin))
{
    setObjectName(QStringLiteral("TFrm_setfwqdz"));
    setWindowTitle(QStringLiteral("默认考试服务器设置"));
    setFixedSize(400, 211);

    auto *heading = new QLabel(QStringLiteral("默认考试服务器设置:"), this);
    heading->setGeometry(24, 16, 352, 24);
    setBoldFont(heading);

    rb11 = placedWidget<QRadioButton>(this, "rb11", {40, 58, 22, 24});
    lbl_mrfwq = placedWidget<QLabel>(this, "lbl_mrfwq", {68, 58, 300, 24});

    rb22 = placedWidget<QRadioButton>(this, "rb22", {40, 100, 22, 24});
    edt_fwq = placedWidget<QLineEdit>(this, "edt_fwq", {68, 99, 300, 26});

    btn_qd = placedWidget<QPushButton>(this, "btn_qd", {150, 152, 100, 32}, QStringLiteral("确 定"));
    btn_qd->setDefault(true);

    // Storing the choice can throw. guarded() keeps the exception from leaving the slot and
    // running into Qt's event loop.
    connect(btn_qd, &QPushButton::clicked, this, [this] { guarded([this] { btn_qdClick(); }); });
}

void TFrm_setfwqdz::onShown()
{
    lbl_mrfwq->setText(ProvkaSettings::defaultHost());
    const ServerAddressChoice stored = storedServerAddressChoice();
    if (stored.custom) {
        rb22->setChecked(true);
        edt_fwq->setText(stored.host);
    } else {
        rb11->setChecked(true);
    }
}

void TFrm_setfwqdz::btn_qdClick()
{
    const auto labelText = applyServerAddressChoice({rb22->isChecked(), edt_fwq->text()});
    // A refused blank host leaves the window open, so the user can correct the entry.
    if (!labelText)
        return;
    if (m_showInLogin)
        m_showInLogin(*labelText);
    accept();
}

}  // namespace provka::login
