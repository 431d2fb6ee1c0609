// The device code, identifier and hash, with MD5 from the openssl command
// line and the check value from the checksum's own defining property.
#include "tavlo/core/device_identity.h"
#include "tavlo/core/share_memory.h"
#include "tavlo/core/tavlo_settings.h"

#include "testing/tool_run.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tavlo;

TEST(DeviceIdentity, DiskRule)
{
    // 20 pairs beginning 3132: the characters "12345678901234567890",
    // then swapped pairwise.
    const QString hex40 = QString::fromLatin1(QByteArray("12345678901234567890").toHex());
    ASSERT_EQ(hex40.size(), 40);
    const struct { QString in; QString out; } rows[] = {
        {hex40, QStringLiteral("21436587092143658709")},
        {hex40.toUpper(), QStringLiteral("21436587092143658709")},
        {QStringLiteral(" WD-ABC"), QStringLiteral("W-DBA")},       // odd: the C is dropped, then the space
        {QStringLiteral("WD-WCC4E1234567"), QStringLiteral("DWW-CCE4214365")},
        {QStringLiteral("S3Z2NB0K"), QStringLiteral("3S2ZBNK0")},
        {QString(), QString()},
        {QStringLiteral("A"), QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.in.toStdString());
        EXPECT_EQ(diskRule(row.in), row.out);
    }
    // 40 characters that are not all hexadecimal digits are only swapped.
    const QString notHex = hex40.left(39) + QStringLiteral("g");
    QString swapped;
    for (int i = 0; i < 40; i += 2)
        swapped += QString(notHex[i + 1]) + notHex[i];
    EXPECT_EQ(diskRule(notHex), swapped);
    // Hexadecimal that spells spaces: they are removed after the swap.
    EXPECT_EQ(diskRule(QString::fromLatin1(QByteArray("  AB  CD  EF  GH  IJ").toHex())), QStringLiteral("BADCFEHGJI"));
}

TEST(DeviceIdentity, CodeJoinsTheSourcesThatGaveText)
{
    const QByteArray mac = QByteArray::fromHex("0a1b2c3d4e5f");
    const QByteArray other = QByteArray::fromHex("001122334455");
    const QByteArray prefix = QByteArray(kDeviceCodeFallbackPrefix) + '-';
    const struct { const char *why; DeviceSources s; QByteArray code; } rows[] = {
        {"all four", {QStringLiteral("BFEBFBFF 000906EA"), QStringLiteral(" WD-ABC"), QStringLiteral("L1HF 12345"), mac, other},
         "BFEBFBFF000906EA-W-DBA-L1HF12345-0A1B2C3D4E5F-"},
        {"processor only", {QStringLiteral("BFEBFBFF000906EA"), std::nullopt, QString(), std::nullopt, other},
         "BFEBFBFF000906EA-"},
        {"disk that the rule empties", {std::nullopt, QStringLiteral("A"), std::nullopt, mac, std::nullopt},
         "0A1B2C3D4E5F-"},
        {"nothing but a current address", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, other},
         prefix + "001122334455-"},
        {"nothing at all", {}, prefix},
        {"a permanent address of the wrong size", {std::nullopt, std::nullopt, std::nullopt, QByteArray(8, 'x'), std::nullopt},
         prefix},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(deviceCodeFrom(row.s), row.code);
    }
    DeviceSources longOne;
    longOne.boardSerial = QString(300, QLatin1Char('B'));
    EXPECT_EQ(deviceCodeFrom(longOne).size(), kDeviceCodeMaxBytes);
    // A double-byte character is not cut in half.
    longOne.boardSerial = QString(64, QStringLiteral("测").at(0));
    EXPECT_EQ(deviceCodeFrom(longOne).size(), 126);
}

TEST(DeviceIdentity, ThisMachineGivesAStableNonEmptyCode)
{
    const QByteArray code = ComputeDeviceCode();
    EXPECT_FALSE(code.isEmpty());
    EXPECT_LE(code.size(), kDeviceCodeMaxBytes);
    EXPECT_TRUE(code.endsWith('-'));
    EXPECT_EQ(ComputeDeviceCode(), code);
    EXPECT_EQ(deviceCodeFrom(readDeviceSources()), code);
}

TEST(DeviceIdentity, InternetChecksum)
{
    // RFC 1071's example bytes, summed as little-endian words: the sum is
    // the byte-swapped 0xDDF2 of the RFC.
    EXPECT_EQ(internetChecksum(QByteArray::fromHex("0001f203f4f5f6f7")), quint16(~0xF2DD & 0xFFFF));
    EXPECT_EQ(internetChecksum(QByteArray()), 0xFFFF);
    EXPECT_EQ(internetChecksum(QByteArray::fromHex("01")), 0xFFFE);        // odd byte: high byte zero
    EXPECT_EQ(internetChecksum(QByteArray::fromHex("ffff")), 0x0000);
    EXPECT_EQ(internetChecksum(QByteArray::fromHex("ffff0100")), 0xFFFE);  // carry folded back in
}

TEST(DeviceIdentity, HashIsMd5GuidAndCheckValue)
{
    const QString userGuid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // Codes made from the disk-rule examples.
    const QString hex40 = QString::fromLatin1(QByteArray("12345678901234567890").toHex());
    const QByteArray withSpaces = deviceCodeFrom({std::nullopt, QStringLiteral(" WD-ABC"), std::nullopt, std::nullopt, std::nullopt});
    const QByteArray withHex = deviceCodeFrom({QStringLiteral("BFEBFBFF000906EA"), hex40, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_EQ(withSpaces, "W-DBA-");
    ASSERT_EQ(withHex, "BFEBFBFF000906EA-21436587092143658709-");
    const struct { QByteArray code; QString deviceGuid; } rows[] = {
        {withSpaces, QStringLiteral("3f1e2d4c5b6a79880f1e2d3c4b5a6978")},
        {withHex, QStringLiteral("3f1e2d4c5b6a79880f1e2d3c4b5a6978")},
        {"BFEBFBFF000906EA-W-DBA-L1HF12345-0A1B2C3D4E5F-", QStringLiteral("3f1e2d4c5b6a79880f1e2d3c4b5a6978")},
        {QByteArray(kDeviceCodeFallbackPrefix) + '-', userGuid},
        {"\xB2\xE2\xCA\xD4-", userGuid},  // a GBK device code
    };
    for (const auto &row : rows) {
        const QString id = deviceIdFrom(row.code, row.deviceGuid);
        const QString hash = deviceIdHashFrom(id, userGuid);
        SCOPED_TRACE(hash.toStdString());
        ASSERT_EQ(hash.size(), 53);
        // MD5 of the ANSI bytes, which for this code are its own bytes.
        EXPECT_EQ(hash.left(32).toLatin1(), tavlotest::opensslMd5Hex(row.code + row.deviceGuid.toLatin1()));
        EXPECT_EQ(hash.mid(32, 17), QStringLiteral("-") + userGuid.left(16));
        // The check value makes the words of the 49 characters (padded to
        // an even length) plus itself sum to 0xFFFF.
        QByteArray all = hash.left(49).toLatin1() + '\0';
        const quint16 check = hash.mid(49).toUShort(nullptr, 16);
        all += char(check & 0xFF);
        all += char(check >> 8);
        EXPECT_EQ(internetChecksum(all), 0) << hash.mid(49).toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{4}$")).match(hash.mid(49)).hasMatch());
    }
    // A user GUID shorter than 16 characters gives a shorter hash.
    EXPECT_EQ(deviceIdHashFrom(QStringLiteral("x"), QStringLiteral("ABC")).size(), 32 + 1 + 3 + 4);
}

TEST(DeviceIdentity, BrowserStoresTheCodeOthersTakeIt)
{
    const QString name = QStringLiteral("/tavlo-test-identity-%1").arg(::getpid());
    ShareMemory::unlink(name);
    auto share = ShareMemory::open(nullptr, name);
    ASSERT_TRUE(share);

    TavloSettings s;
    s.m_strUserGuid = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    s.m_strDeviceGuid = QStringLiteral("ffeeddccbbaa99887766554433221100");

    // A sub-process finds the browser's code and does not compute its own.
    share->setDeviceCode("FROM-BROWSER-");
    ComputeDeviceIdentity(false, share.get(), s);
    EXPECT_EQ(s.m_strDeviceId, QStringLiteral("FROM-BROWSER-ffeeddccbbaa99887766554433221100"));
    EXPECT_EQ(s.m_strDeviceIdHash, deviceIdHashFrom(s.m_strDeviceId, s.m_strUserGuid));

    // The browser process always stores this machine's code.
    ComputeDeviceIdentity(true, share.get(), s);
    EXPECT_EQ(share->deviceCode(), ComputeDeviceCode());
    EXPECT_EQ(s.m_strDeviceId, QString::fromLatin1(ComputeDeviceCode()) + s.m_strDeviceGuid);

    // A sub-process that finds the buffer empty computes and fills it.
    share->setDeviceCode(QByteArray());
    ComputeDeviceIdentity(false, share.get(), s);
    EXPECT_EQ(share->deviceCode(), ComputeDeviceCode());
    ShareMemory::unlink(name);
}
