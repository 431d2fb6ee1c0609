#include "rensa/core/rensa_settings.h"

#include "platform/registry.h"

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

}  // namespace rensa
