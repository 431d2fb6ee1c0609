#pragma once
// Asks for the user name and password a proxy server wants (it answered
// 407). Used as the downloaders' proxy credentials prompt.
#include "rensa/core/http_downloader.h"

#include <QDialog>

class QLineEdit;

class CRensaProxyDialog : public QDialog
{
public:
    explicit CRensaProxyDialog(QWidget *parent = nullptr);
    rensa::ProxyCredentials credentials() const;

    // The prompt the downloaders use: the dialog, owned by the notification
    // window; nothing when cancelled.
    static std::optional<rensa::ProxyCredentials> ask(QObject *window);

private:
    QLineEdit *m_user;
    QLineEdit *m_password;
};
