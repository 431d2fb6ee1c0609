#pragma once
// The hardware device code of this computer and the device identifier and
// hash that trusted pages see.
//
//   QByteArray code = ComputeDeviceCode();              // cached per process
//   ComputeDeviceIdentity(isBrowser, share, settings);   // fills m_strDeviceId(Hash)
//
// The device code joins, each followed by "-", the sources that give a
// non-empty text: processor id (CPUID, spaces removed), serial of the disk
// holding the root file system (disk rule), board serial (spaces removed),
// permanent hardware address of the first physical adapter that reports
// one. With none of them it is the fallback prefix, "-", and the current
// address of the first adapter with a 6-byte address ("%02X"... + "-").
#include <QByteArray>
#include <QString>

#include <optional>

namespace tavlo {

class ShareMemory;
struct TavloSettings;

inline constexpr char kDeviceCodeFallbackPrefix[] = "D41F0C7A2B96E5384F1AC07D926B3E58";
inline constexpr qsizetype kDeviceCodeMaxBytes = 127;

// What the sources gave; nullopt or empty: the source contributes nothing.
struct DeviceSources
{
    std::optional<QString> processorId;
    std::optional<QString> diskSerial;
    std::optional<QString> boardSerial;
    std::optional<QByteArray> permanentMac;  // 6 bytes
    std::optional<QByteArray> currentMac;    // for the fallback only
};

// Every space removed.
QString removeSpaces(const QString &text);
// 40 hexadecimal digits become the 20 characters they spell; then
// neighbours are swapped pairwise (an odd last character is dropped); then
// spaces are removed.
QString diskRule(const QString &serial);
// The joined code (ANSI bytes), cut to 127 bytes.
QByteArray deviceCodeFrom(const DeviceSources &sources);
// This machine's sources.
DeviceSources readDeviceSources();
// The device code of this machine, computed once per process.
QByteArray ComputeDeviceCode();

// RFC 1071 check value over `bytes` taken as 16-bit little-endian words.
quint16 internetChecksum(const QByteArray &bytes);
// m_strDeviceId: the device code (from ANSI) followed by the device GUID.
QString deviceIdFrom(const QByteArray &deviceCode, const QString &deviceGuid);
// m_strDeviceIdHash: MD5 of the ANSI bytes of `deviceId` (32 lower-case hex
// digits), "-", the first 16 characters of `userGuid`, then the check value
// of those 49 characters' ANSI bytes as "%04X".
QString deviceIdHashFrom(const QString &deviceId, const QString &userGuid);

// The browser process (`isBrowser`) always computes the code and stores it
// in `share`; another process takes the shared code and computes it only
// when the buffer is empty. Then fills m_strDeviceId and m_strDeviceIdHash.
// `share` may be null (no shared buffers): the code is computed here.
void ComputeDeviceIdentity(bool isBrowser, ShareMemory *share, TavloSettings &settings);

}  // namespace tavlo
