// The page cipher against the openssl command line.
#include "tavlo/core/data_cipher.h"
#include "tavlo/core/tavlo_settings.h"

#include "testing/tool_run.h"

#include <gtest/gtest.h>

using namespace tavlo;
using tavlotest::opensslDecrypt;
using tavlotest::opensslEncrypt;

namespace {

// The openssl side gets these as Latin-1 while the cipher counts UTF-8 bytes, so the two agree
// only as long as the defaults are plain ASCII.
const QString kKey = QString::fromLatin1(kDataKey.defaultValue);
const QString kIv = QString::fromLatin1(kDataIv.defaultValue);

}  // namespace

TEST(DataCipher, EncryptEqualsOpensslForEveryLength)
{
    struct Row { QString plain; int base64Length; };
    // Padding adds 1 to 16 bytes, so a text that fills its block gains a whole one. 16 characters
    // become 32 bytes and 44 Base64 characters; 100 become 112 bytes and 152 characters. The
    // Chinese row has 26 UTF-8 bytes, hence two blocks as well.
    const Row rows[] = {
        {QString(), 24},                                   // one block of padding
        {QStringLiteral("abc"), 24},
        {QStringLiteral("0123456789ABCDEF"), 44},          // 16 characters: two blocks
        {QStringLiteral("学习平台 token=1&x=\"y\""), 44},   // UTF-8 bytes are what is encrypted
        {QString(100, QLatin1Char('z')), 152},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.plain.toStdString());
        const QString mine = EncryptText(row.plain, kKey, kIv);
        EXPECT_EQ(mine.size(), row.base64Length);
        EXPECT_EQ(mine.toLatin1(), opensslEncrypt(row.plain.toUtf8(), kKey.toLatin1(), kIv.toLatin1()));
        EXPECT_EQ(DecryptText(mine, kKey, kIv), row.plain);
        // And openssl reads what we wrote.
        const auto back = opensslDecrypt(mine.toLatin1(), kKey.toLatin1(), kIv.toLatin1());
        // Exit code 0 shows that openssl accepted the padding too, which comparing the text alone
        // would not tell.
        EXPECT_EQ(back.exitCode, 0);
        EXPECT_EQ(back.out, row.plain.toUtf8());
    }
}

TEST(DataCipher, EveryFixedPairMatchesOpenssl)
{
    const CipherPair pairs[] = {
        {QString::fromLatin1(kManifestKey.defaultValue), QString::fromLatin1(kManifestIv.defaultValue)},
        {QString::fromLatin1(kExamLaunchKey.defaultValue), QString::fromLatin1(kExamLaunchIv.defaultValue)},
        {QString::fromLatin1(kExamParamKey.defaultValue), QString::fromLatin1(kExamParamIv.defaultValue)},
    };
    for (const CipherPair &p : pairs) {
        // Checked in both directions with openssl's output as the reference, so an error made
        // alike in encrypting and decrypting cannot cancel itself out.
        const QByteArray theirs = opensslEncrypt("payload", p.key.toLatin1(), p.iv.toLatin1());
        EXPECT_EQ(EncryptText(QStringLiteral("payload"), p.key, p.iv).toLatin1(), theirs);
        EXPECT_EQ(DecryptText(QString::fromLatin1(theirs), p.key, p.iv), QStringLiteral("payload"));
    }
}

TEST(DataCipher, DecryptRefusesEverythingButValidCipherText)
{
    // A block whose last byte is 0x20: no valid padding.
    const QByteArray badPadding = opensslEncrypt(QByteArray(16, ' '), kKey.toLatin1(), kIv.toLatin1(), true);
    // 24 characters are a single block, which proves that openssl added no padding of its own.
    // With padding there would be 44, and the bad last byte would be hidden inside a valid text.
    ASSERT_EQ(badPadding.size(), 24);
    // Padding bytes that do not all agree: "...\x02\x03".
    QByteArray mixed(14, 'a');
    // The last byte claims three padding bytes of value 3, but the ones before it are 2 and "a". A
    // check of the last byte alone would accept this.
    mixed += '\x02';
    mixed += '\x03';
    const QByteArray mixedPadding = opensslEncrypt(mixed, kKey.toLatin1(), kIv.toLatin1(), true);
    const QString good = EncryptText(QStringLiteral("secret"), kKey, kIv);

    // Each row should fail for its own reason only. 17 bytes also give 24 Base64 characters, the
    // same as one block, so the decoded size must be checked and not the text length. The "*"
    // replaces one character and keeps the length at 24. A wrong key shows only through bad
    // padding, and about one key in 256 yields valid padding by chance, so run this row again
    // after changing the default key.
    const struct { const char *why; QString input; QString key; } rows[] = {
        {"empty", QString(), kKey},
        {"not a whole block", QStringLiteral("abc"), kKey},
        {"Base64 of 3 bytes", QStringLiteral("YWJj"), kKey},
        {"Base64 of 17 bytes", QString::fromLatin1(QByteArray(17, 'q').toBase64()), kKey},
        {"outside the alphabet", good.left(20) + QStringLiteral("*") + good.mid(21), kKey},
        {"line break inside", good.left(12) + QStringLiteral("\n") + good.mid(12), kKey},
        {"wrong padding byte", QString::fromLatin1(badPadding), kKey},
        {"padding bytes differ", QString::fromLatin1(mixedPadding), kKey},
        {"wrong key", good, QStringLiteral("0000000000000000")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(DecryptText(row.input, row.key, kIv), QString());
        EXPECT_TRUE(DecryptTextBytes(row.input, row.key, kIv).isEmpty());
    }
}

TEST(DataCipher, PlainTextEndsAtItsFirstZeroByte)
{
    QByteArray plain("before");
    // The zero is appended on its own because a QByteArray made from a literal stops at the first
    // zero.
    plain += '\0';
    plain += "after";
    const QByteArray cipher = opensslEncrypt(plain, kKey.toLatin1(), kIv.toLatin1());
    EXPECT_EQ(DecryptText(QString::fromLatin1(cipher), kKey, kIv), QStringLiteral("before"));
}

TEST(DataCipher, ByteFormKeepsBytesThatAreNoUtf8)
{
    // B2 is a UTF-8 continuation byte and cannot begin a character, so these bytes would not
    // survive a detour through UTF-8 text.
    const QByteArray plain("\xB2\xE2\xCA\xD4 gbk");  // GBK, not UTF-8
    const QByteArray cipher = opensslEncrypt(plain, kKey.toLatin1(), kIv.toLatin1());
    EXPECT_EQ(DecryptTextBytes(QString::fromLatin1(cipher), kKey, kIv), plain);
}

TEST(DataCipher, ShortKeysAreFilledWithZeroBytesAndLongOnesCut)
{
    EXPECT_EQ(cipherKeyBytes(QStringLiteral("abc")), QByteArray("abc") + QByteArray(13, '\0'));
    // The first 16 characters stay and "XYZ" is dropped without an error, so two keys that differ
    // only after the 16th byte are the same key.
    EXPECT_EQ(cipherKeyBytes(QStringLiteral("0123456789ABCDEFXYZ")), QByteArray("0123456789ABCDEF"));
    // A key given in characters beyond ASCII counts its UTF-8 bytes.
    EXPECT_EQ(cipherKeyBytes(QStringLiteral("钥匙钥匙钥匙")), QStringLiteral("钥匙钥匙钥匙").toUtf8().left(16));
    // openssl gets the 13 zero bytes spelled out, so this shows that EncryptText really uses the
    // filled key and not just that cipherKeyBytes can make it.
    const QByteArray theirs = opensslEncrypt("x", QByteArray("abc") + QByteArray(13, '\0'), kIv.toLatin1());
    EXPECT_EQ(EncryptText(QStringLiteral("x"), QStringLiteral("abc"), kIv).toLatin1(), theirs);
}
