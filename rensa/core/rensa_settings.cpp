/*
 * Reads the updater's settings from the product's key and turns unusable numbers into the declared
 * defaults. Each value is fetched through read(), and nothing is kept here between calls. The time
 * limits come out in milliseconds, computed so that they cannot overflow.
 */
#include "rensa/core/rensa_settings.h"

#include "platform/registry.h"

#include <limits>

namespace rensa {

RensaSettings::RensaSettings(QString productId) : m_productId(std::move(productId)) {}

QString RensaSettings::keyPath() const { return QStringLiteral("Software\\Morvane\\") + m_productId; }

QString RensaSettings::read(const RensaSetting &setting) const
{
    platform::RegistryStore store(platform::RegistryStore::Hive::CurrentUser);
    return store.stringValue(keyPath(), QLatin1String(setting.name), QString::fromUtf8(setting.defaultValue));
}

QString RensaSettings::updateUrl() const { return read(kUpdateUrl); }

QString RensaSettings::updatePublicKey() const { return read(kUpdatePublicKey).trimmed(); }

QString RensaSettings::mainWindowTitle() const
{
    const QString title = read(kMainWindowTitle);
    return title.isEmpty() ? m_productId : title;
}

int RensaSettings::closeWaitMs() const
{
    bool ok = false;
    // "0", "-5", "abc" and "90000" all give the default, 30000 ms. The upper bound also keeps the
    // multiplication within int.
    const int seconds = read(kCloseWaitSeconds).trimmed().toInt(&ok);
    // At most a day: beyond that the learner is better told.
    return (ok && seconds > 0 && seconds <= 86400 ? seconds : QByteArray(kCloseWaitSeconds.defaultValue).toInt()) * 1000;
}

}  // namespace rensa

namespace rensa {

qint64 RensaSettings::packageTimeLimitMs(qint64 size) const
{
    auto positive = [this](const RensaSetting &setting) {
        bool ok = false;
        const qint64 v = read(setting).trimmed().toLongLong(&ok);
        return ok && v > 0 ? v : QByteArray(setting.defaultValue).toLongLong();
    };
    const qint64 rate = positive(kDownloadMinRate);
    const qint64 grace = positive(kDownloadGraceSeconds);
    constexpr qint64 maxSeconds = std::numeric_limits<qint64>::max() / 1000;
    // With the default rate and grace, 81920000 bytes give 10000 s plus 300 s, so 10300000 ms. A
    // negative size counts as 0.
    const qint64 seconds = std::max<qint64>(size, 0) / rate;
    // Compares without adding the two, so neither the sum nor the conversion to milliseconds
    // overflows; past the limit the result saturates.
    if (seconds > maxSeconds - std::min(grace, maxSeconds))
        return maxSeconds * 1000;
    return (std::min(grace, maxSeconds) + seconds) * 1000;
}

}  // namespace rensa
