/*
 * Builds a text that identifies the computer from its hardware, then derives the identifier and
 * its hash from it. The raw values are gathered first and joined by functions that work on their
 * arguments alone, so the joining rules can be exercised without the hardware.
 * ComputeDeviceIdentity ties the steps together: it obtains the code from shared memory or by
 * computing it, and writes both results into the settings, which must already hold the device and
 * user GUIDs.
 */
#include "tavlo/core/device_identity.h"

#include "common/ansi_text.h"
#include "common/crypto.h"
#include "platform/machine_identity.h"
#include "tavlo/core/share_memory.h"
#include "tavlo/core/tavlo_settings.h"

#include <QFileInfo>

#include <net/if.h>

#include <mutex>

namespace tavlo {

namespace {

bool allHex(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

QString macText(const QByteArray &mac)
{
    return QString::fromLatin1(mac.toHex().toUpper());
}

// Physical adapters (backed by a device, as opposed to bridges, tunnels and
// other software adapters) in the kernel's order.
QStringList physicalAdapters()
{
    QStringList names;
    if (struct if_nameindex *list = ::if_nameindex()) {
        // The array has no count; its end is an entry with index 0 and a null name.
        for (struct if_nameindex *it = list; it->if_index != 0 && it->if_name; ++it) {
            const QString name = QString::fromLocal8Bit(it->if_name);
            if (QFileInfo::exists(QStringLiteral("/sys/class/net/%1/device").arg(name)))
                names << name;
        }
        ::if_freenameindex(list);
    }
    return names;
}

}  // namespace

QString removeSpaces(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

QString diskRule(const QString &serial)
{
    QString text = serial;
    // Only a length of exactly 40 counts as the hexadecimal form; a shorter serial made of hex
    // digits is taken literally.
    if (text.size() == 40 && allHex(text)) {
        const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
        text.clear();
        for (const char b : bytes)
            text.append(QChar(char16_t(uchar(b))));
        // The text ends at a zero byte among them.
        const qsizetype zero = text.indexOf(QChar(0));
        if (zero >= 0)
            text.truncate(zero);
    }
    // Swap neighbours; an odd last character changes place with the
    // terminator and so drops out.
    QString swapped;
    swapped.reserve(text.size());
    // "BADC" becomes "ABCD", and "ABC" becomes "BA". Spaces go only after the swap, since removing
    // them earlier would shift the pairs.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        swapped.append(text[i + 1]);
        swapped.append(text[i]);
    }
    return removeSpaces(swapped);
}

QByteArray deviceCodeFrom(const DeviceSources &sources)
{
    QString code;
    // Absent and empty sources leave no "-" behind, so the code never shows which source was
    // missing.
    auto add = [&code](const QString &part) {
        if (!part.isEmpty())
            code += part + QLatin1Char('-');
    };
    if (sources.processorId)
        add(removeSpaces(sources.processorId->left(127)));
    if (sources.diskSerial)
        add(diskRule(sources.diskSerial->left(127)));
    if (sources.boardSerial)
        add(removeSpaces(sources.boardSerial->left(127)));
    if (sources.permanentMac && sources.permanentMac->size() == 6)
        add(macText(*sources.permanentMac));
    // Reached only when no source gave any text. The 32-character prefix, "-", 12 address digits
    // and "-" make 46 bytes, well below the limit.
    if (code.isEmpty()) {
        code = QLatin1String(kDeviceCodeFallbackPrefix) + QLatin1Char('-');
        if (sources.currentMac && sources.currentMac->size() == 6)
            code += macText(*sources.currentMac) + QLatin1Char('-');
    }
    // Cut to the buffer between characters, never inside a double-byte one.
    QByteArray ansi = suite::toAnsi(code);
    // The limit counts ANSI bytes while the text is cut by characters, so the conversion is
    // repeated after each removed character.
    while (ansi.size() > kDeviceCodeMaxBytes) {
        code.chop(1);
        ansi = suite::toAnsi(code);
    }
    return ansi;
}

DeviceSources readDeviceSources()
{
    DeviceSources s;
    s.processorId = platform::processorId();
    s.diskSerial = platform::diskSerial();
    s.boardSerial = platform::boardSerial();
    // Stops at the first adapter that answers, so the kernel's order decides which address enters
    // the code.
    for (const QString &name : physicalAdapters()) {
        if (auto mac = platform::permanentMac(name)) {
            s.permanentMac = mac;
            break;
        }
    }
    s.currentMac = platform::firstAdapterMac();
    return s;
}

QByteArray ComputeDeviceCode()
{
    static std::once_flag once;
    static QByteArray cached;
    // Concurrent first callers wait here until one of them has read the hardware; later calls
    // return the stored bytes.
    std::call_once(once, [] { cached = deviceCodeFrom(readDeviceSources()); });
    return cached;
}

quint16 internetChecksum(const QByteArray &bytes)
{
    quint32 sum = 0;
    qsizetype i = 0;
    // Bytes 01 02 03 give the word 0x0201 plus the lone last byte 0x03, so the sum is 0x0204 and
    // the result 0xFDFB.
    for (; i + 1 < bytes.size(); i += 2)
        sum += quint32(uchar(bytes[i])) | (quint32(uchar(bytes[i + 1])) << 8);
    if (i < bytes.size())
        sum += uchar(bytes[i]);
    // The first fold can itself carry: 0x1FFFF becomes 0x10000, and only the second fold brings it
    // down to 0x0001.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum = (sum >> 16) + (sum & 0xFFFF);
    return quint16(~sum & 0xFFFF);
}

QString deviceIdFrom(const QByteArray &deviceCode, const QString &deviceGuid)
{
    return suite::fromAnsi(deviceCode) + deviceGuid;
}

QString deviceIdHashFrom(const QString &deviceId, const QString &userGuid)
{
    const QByteArray digest = suite::crypto::md5(suite::toAnsi(deviceId)).toHex();
    const QString head = QString::fromLatin1(digest) + QLatin1Char('-') + userGuid.left(16);
    // The check value covers the digest, the "-" and the GUID part, so it must be taken before its
    // own four digits are appended.
    const quint16 check = internetChecksum(suite::toAnsi(head));
    return head + QStringLiteral("%1").arg(check, 4, 16, QLatin1Char('0')).toUpper();
}

void ComputeDeviceIdentity(bool isBrowser, ShareMemory *share, TavloSettings &settings)
{
    QByteArray code;
    if (share && !isBrowser)
        code = share->deviceCode();
    // An empty shared buffer also leads here, and storing the result spares later processes the
    // hardware reads.
    if (code.isEmpty()) {
        code = ComputeDeviceCode();
        if (share)
            share->setDeviceCode(code);
    }
    settings.m_strDeviceId = deviceIdFrom(code, settings.m_strDeviceGuid);
    settings.m_strDeviceIdHash = deviceIdHashFrom(settings.m_strDeviceId, settings.m_strUserGuid);
}

}  // namespace tavlo
