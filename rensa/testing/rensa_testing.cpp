/*
 * Produces the updater tests' input and collects what the downloader reports. Keys, signatures and
 * byte patterns come from fixed inputs and are the same in every run. UpdateSite gathers its
 * entries as JSON, and scenarioJson() adds the signing key and returns the text the simulator
 * loads. NotificationLog fills up only while Qt events are being delivered, so callers have to
 * process events, as waitFinished() does.
 */
#include "rensa_testing.h"

#include "common/crypto.h"
#include "testkit/app_object.h"
#include "testkit/waits.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

namespace rensa::testing {

void ensureApplication() { testkit::ensureApp<QCoreApplication>("rensa_test"); }

namespace {
KeyPair keysFrom(char fill)
{
    // An Ed25519 private key is a 32-byte seed of any value, so one repeated byte will do; the
    // public key is derived from it.
    const QByteArray priv(32, fill);
    return {suite::crypto::base64Encode(priv), suite::crypto::base64Encode(suite::crypto::ed25519PublicKey(priv))};
}
}  // namespace

KeyPair signingKeys() { return keysFrom('\x11'); }
KeyPair otherKeys() { return keysFrom('\x22'); }

QString signatureOf(const QByteArray &content, const KeyPair &keys)
{
    const QByteArray priv = suite::crypto::base64Decode(keys.privateKey);
    return QString::fromLatin1(suite::crypto::base64Encode(suite::crypto::ed25519Sign(priv, content)));
}

QByteArray patternBytes(qsizetype size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    // A zero state would stay zero through the shifts below. Seed 0 starts from x = 1, which turns
    // into 270369, so the first byte is 0x21.
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xFF);
    }
    return out;
}

UpdateSite &UpdateSite::text(const QString &path, const QByteArray &content, const QJsonObject &extra)
{
    QJsonObject o = extra;
    o[QStringLiteral("text")] = QString::fromUtf8(content);
    m_files[path] = o;
    return *this;
}

UpdateSite &UpdateSite::bytes(const QString &path, const QByteArray &content, const QJsonObject &extra)
{
    QJsonObject o = extra;
    // Base64 carries bytes that are not valid UTF-8, which text() would alter.
    o[QStringLiteral("base64")] = QString::fromLatin1(content.toBase64());
    m_files[path] = o;
    return *this;
}

UpdateSite &UpdateSite::diskFile(const QString &path, const QString &file)
{
    m_files[path] = QJsonObject{{QStringLiteral("file"), file}};
    return *this;
}

UpdateSite &UpdateSite::proxy(const QString &user, const QString &password)
{
    m_proxy = QJsonObject{{QStringLiteral("user"), user}, {QStringLiteral("password"), password}};
    return *this;
}

std::string UpdateSite::scenarioJson() const
{
    QJsonObject updater{{QStringLiteral("files"), m_files},
                        {QStringLiteral("signingKey"), QString::fromLatin1(signingKeys().privateKey)}};
    // Without a call to proxy() the section is left out; empty credentials still make a non-empty
    // object.
    if (!m_proxy.isEmpty())
        updater[QStringLiteral("proxy")] = m_proxy;
    return QJsonDocument(QJsonObject{{QStringLiteral("updater"), updater}}).toJson().toStdString();
}

bool NotificationLog::finished() const
{
    for (const auto &n : events)
        if (n.code == CHttpDownloader::kComplete || n.code == CHttpDownloader::kFailed)
            return true;
    return false;
}

bool NotificationLog::waitFinished(int timeoutMs)
{
    // The result is dropped because finished() is asked again after the extra round of events.
    testkit::pumpUntil([this] { return finished(); }, timeoutMs);
    QCoreApplication::processEvents();  // what was posted with the last one
    return finished();
}

std::vector<int> NotificationLog::codes() const
{
    std::vector<int> out;
    // Merges a run of kDataWritten into one entry, as their number depends on how the data
    // arrives. Other codes are kept even when repeated.
    for (const auto &n : events)
        if (out.empty() || out.back() != n.code || n.code != CHttpDownloader::kDataWritten)
            out.push_back(n.code);
    return out;
}

bool NotificationLog::event(QEvent *e)
{
    // The cast relies on the number given to configure() being kMessage.
    if (e->type() == QEvent::Type(kMessage)) {
        const auto *n = static_cast<DownloadNotifyEvent *>(e);
        events.push_back({n->code(), n->value()});
        return true;
    }
    return QObject::event(e);
}

std::vector<std::string> requestedRanges(const sim::SimServer &server, const std::string &path)
{
    std::vector<std::string> out;
    for (const auto &c : server.calls("updater"))
        if (!c.args.empty() && c.args[0] == path)
            out.push_back(c.args.size() > 1 ? c.args[1] : std::string());
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file reads the same as an empty one; tests that care check for existence
    // separately.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

}  // namespace rensa::testing
