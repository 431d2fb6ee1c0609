/*
 * Loads and saves the uploader's options as separate values under one registry key. Reading
 * tolerates bad content by falling back or clamping, while saving writes the members as they are,
 * without a range check.
 */
#include "sendo/core/sendo_settings.h"

#include "platform/registry.h"

#include <algorithm>

namespace sendo {
namespace {

const QString kKey = QStringLiteral("Software\\Morvane\\Sendo\\Setting");

int read(const platform::RegistryStore &store, const SettingDef &setting)
{
    bool ok = false;
    const qint64 v = store.value(kKey, QString::fromLatin1(setting.name), setting.defaultValue).toLongLong(&ok);
    // Text that is no number gives the default, a number out of range the nearest limit: for
    // kMaxTask "abc" gives 8 and "50" gives 10.
    return ok ? clampSetting(setting, v) : setting.defaultValue;
}

}  // namespace

int clampSetting(const SettingDef &setting, qint64 value)
{
    // Clamped as 64 bits before narrowing, so a huge value cannot wrap into the range.
    return int(std::clamp<qint64>(value, setting.minimum, setting.maximum));
}

SendoSettings SendoSettings::load()
{
    const platform::RegistryStore store(platform::RegistryStore::Hive::CurrentUser);
    SendoSettings s;
    s.maxTask = read(store, kMaxTask);
    s.maxSpeed = read(store, kMaxSpeed);
    s.mostRetryNum = read(store, kMostRetryNum);
    s.retryTime = read(store, kRetryTime);
    s.requestTime = read(store, kRequestTime);
    return s;
}

bool SendoSettings::save() const
{
    platform::RegistryStore store(platform::RegistryStore::Hive::CurrentUser);
    bool ok = store.setValue(kKey, QString::fromLatin1(kMaxTask.name), maxTask);
    // The call stands left of "&&" so that each option is still written after an earlier one
    // failed.
    ok = store.setValue(kKey, QString::fromLatin1(kMaxSpeed.name), maxSpeed) && ok;
    ok = store.setValue(kKey, QString::fromLatin1(kMostRetryNum.name), mostRetryNum) && ok;
    ok = store.setValue(kKey, QString::fromLatin1(kRetryTime.name), retryTime) && ok;
    ok = store.setValue(kKey, QString::fromLatin1(kRequestTime.name), requestTime) && ok;
    return ok;
}

}  // namespace sendo
