/*
 * Shows a modal form for a proxy's user name and password, with the proxy's address for
 * orientation. The static ask() is the entry point: it builds the dialog, waits for the user and
 * turns the outcome into credentials or an empty optional. The address shown comes from
 * environment variables.
 */
#include "rensa/gui/proxy_credentials_dialog.h"

#include "rensa/gui/rensa_texts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace rensa::texts;

namespace {

// The proxy in use, as the environment names it.
QString proxyName()
{
    // The first variable with a non-empty value decides; one that is set but empty is passed over.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            const QUrl url = QUrl::fromUserInput(value);
            return url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
        }
    }
    return {};
}

}  // namespace

CRensaProxyDialog::CRensaProxyDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("proxyDialog"));
    setWindowTitle(kProxyCaption);
    setMinimumWidth(340);
    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(kProxyPrompt, this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto *form = new QFormLayout;
    auto *server = new QLabel(proxyName(), this);
    server->setObjectName(QStringLiteral("proxyServer"));
    form->addRow(kProxyServer, server);
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("proxyUser"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("proxyPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(kProxyUser, m_user);
    form->addRow(kProxyPassword, m_password);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(kOkButton);
    buttons->button(QDialogButtonBox::Cancel)->setText(kCancelButton);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

rensa::ProxyCredentials CRensaProxyDialog::credentials() const { return {m_user->text(), m_password->text()}; }

std::optional<rensa::ProxyCredentials> CRensaProxyDialog::ask(QObject *window)
{
    // If `window` is null or not a widget, the cast gives null and the dialog opens without an
    // owner.
    CRensaProxyDialog dialog(qobject_cast<QWidget *>(window));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Accepted fields are returned as typed, even when empty; only a dialog that was not accepted
    // gives nothing.
    return dialog.credentials();
}
