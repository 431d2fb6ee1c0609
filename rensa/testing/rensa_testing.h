#pragma once
// What the updater's tests share: a Qt application object, the simulator
// with an update site scenario, signing keys and a collector of the
// downloader's notifications.
#include "rensa/core/http_downloader.h"
#include "sim/sim_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <vector>

namespace rensa::testing {

// The process's QCoreApplication (made on first use when none exists).
void ensureApplication();

// A fixed Ed25519 key pair (Base64 raw keys) and a second, unrelated one.
struct KeyPair
{
    QByteArray privateKey;
    QByteArray publicKey;
};
KeyPair signingKeys();
KeyPair otherKeys();
QString signatureOf(const QByteArray &content, const KeyPair &keys = signingKeys());

// Deterministic pseudo-random bytes.
QByteArray patternBytes(qsizetype size, quint32 seed = 1);

// Builds the simulator's "updater" section.
class UpdateSite
{
public:
    UpdateSite &text(const QString &path, const QByteArray &content, const QJsonObject &extra = {});
    UpdateSite &bytes(const QString &path, const QByteArray &content, const QJsonObject &extra = {});
    UpdateSite &diskFile(const QString &path, const QString &file);
    UpdateSite &proxy(const QString &user, const QString &password);
    std::string scenarioJson() const;

private:
    QJsonObject m_files;
    QJsonObject m_proxy;
};

struct Notification
{
    int code;
    qint64 value;
};

// Receives the downloader's events and keeps them in order.
class NotificationLog : public QObject
{
public:
    static constexpr int kMessage = 1124;
    std::vector<Notification> events;
    bool finished() const;  // a code 4 or 5 has come
    // Processes events until a code 4 or 5 arrives or `timeoutMs` passes.
    bool waitFinished(int timeoutMs = 30000);
    std::vector<int> codes() const;

protected:
    bool event(QEvent *e) override;
};

// The Range headers (or "") of the update site's requests for `path`, in order.
std::vector<std::string> requestedRanges(const sim::SimServer &server, const std::string &path);

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &content);

}  // namespace rensa::testing
