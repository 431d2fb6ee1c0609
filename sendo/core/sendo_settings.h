#pragma once
// The uploader's five options, kept under "Sendo/Setting" in the user's
// registry store. Each is declared once with its default and range; a
// stored value outside the range is clamped when read.
#include <QString>

namespace sendo {

struct SettingSpec
{
    const char *name;
    int defaultValue;
    int minimum;
    int maximum;
};

inline constexpr SettingSpec kMaxTask{"MaxTask", 8, 1, 10};
inline constexpr SettingSpec kMaxSpeed{"MaxSpeed", 200, 10, 99999999};
inline constexpr SettingSpec kMostRetryNum{"MostRetryNum", 20, 1, 99};
inline constexpr SettingSpec kRetryTime{"RetryTime", 20, 1, 500};
inline constexpr SettingSpec kRequestTime{"RequestTime", 20, 1, 500};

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

int clampSetting(const SettingSpec &spec, qint64 value);

}  // namespace sendo
