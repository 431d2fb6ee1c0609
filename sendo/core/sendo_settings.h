#pragma once
// The uploader's five options, kept under "Sendo/Setting" in the user's
// registry store. Each is declared once with its default and range; a
// stored value outside the range is clamped when read.
#include <QString>

namespace sendo {

struct SettingDef
{
    const char *name;
    int defaultValue;
    int minimum;
    int maximum;
};

inline constexpr SettingDef kMaxTask{"MaxTask", 8, 1, 10};
inline constexpr SettingDef kMaxSpeed{"MaxSpeed", 200, 10, 99999999};
inline constexpr SettingDef kMostRetryNum{"MostRetryNum", 20, 1, 99};
inline constexpr SettingDef kRetryTime{"RetryTime", 20, 1, 500};
inline constexpr SettingDef kRequestTime{"RequestTime", 20, 1, 500};

struct SendoSettings
{
    int maxTask = kMaxTask.defaultValue;
    int maxSpeed = kMaxSpeed.defaultValue;  // KB/s of each transfer
    int mostRetryNum = kMostRetryNum.defaultValue;
    int retryTime = kRetryTime.defaultValue;  // seconds
    int requestTime = kRequestTime.defaultValue;  // seconds

    // The speed limit of one transfer in bits per second.
    quint64 speedLimitBits() const { return quint64(maxSpeed) * 8192u; }

    static SendoSettings load();
    bool save() const;
};

int clampSetting(const SettingDef &setting, qint64 value);

}  // namespace sendo
