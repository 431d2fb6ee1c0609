/*
 * Checks ciphers, digests, Base64, signatures and GBK conversion against known answers and round
 * trips, with bad input expected to throw CryptoError or, for signatures, to return false. Two of
 * the cipher tests run a list of earlier uses, failed ones included, before each check, to show
 * that no state is carried from one call to the next.
 */
#include "common/ansi_text.h"
#include "common/crypto.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>

using namespace suite;
using namespace suite::crypto;

TEST(Crypto, AesEcbMatchesFips197Vector)
{
    // FIPS-197 appendix C.1
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray cipher = aes128EcbEncrypt(key, plain);
    EXPECT_EQ(cipher.toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));
    EXPECT_EQ(aes128EcbDecrypt(key, cipher), plain);
    // ECB adds no padding here, so 17 bytes, not a whole number of 16-byte blocks, must be
    // refused, as must a 15-byte key.
    EXPECT_THROW(aes128EcbDecrypt(key, QByteArray(17, 'x')), CryptoError);
    EXPECT_THROW(aes128EcbEncrypt(QByteArray(15, 'k'), QByteArray(16, 'x')), CryptoError);
}

TEST(Crypto, AesCbcPkcs7RoundTripAndBadPadding)
{
    const QByteArray key(16, 'k'), iv(16, 'i');
    for (int len : {0, 1, 15, 16, 17, 100}) {
        const QByteArray plain(len, 'p');
        const QByteArray c = aes128CbcEncrypt(key, iv, plain);
        // PKCS#7 always adds 1 to 16 bytes, so a whole block grows by another: 15 gives 16, 16
        // gives 32, 100 gives 112.
        EXPECT_EQ(c.size(), (len / 16 + 1) * 16) << len;
        EXPECT_EQ(aes128CbcDecrypt(key, iv, c), plain) << len;
    }
    QByteArray c = aes128CbcEncrypt(key, iv, "hello");
    // The message is a single block, so changing one cipher byte scrambles all of its plaintext,
    // padding included. Key and IV are fixed because roughly one scrambled block in 256 would pass
    // the padding check by chance.
    c[c.size() - 1] = char(c[c.size() - 1] ^ 0x55);
    EXPECT_THROW(aes128CbcDecrypt(key, iv, c), CryptoError);
}

// Known answers, whatever use came before: nothing of an earlier use (its
// IV, a failed padding check, another key or mode) reaches a later one.
TEST(Crypto, AesCbcKnownAnswersWhateverCameBefore)
{
    // NIST SP 800-38A F.2.1 (first and second block; the second block's IV
    // is the first cipher block).
    const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv1 = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray p1 = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a");
    const QByteArray c1 = QByteArray::fromHex("7649abac8119b246cee98e9b12e9197d");
    const QByteArray p2 = QByteArray::fromHex("ae2d8a571e03ac9c9eb76fac45af8e51");
    const QByteArray c2 = QByteArray::fromHex("5086cb9b507219ee95db113a917678b2");
    const QByteArray other(16, 'o');
    const std::function<void()> before[] = {
        [] {},
        [&] { aes128CbcEncrypt(key, c1, p2); },
        [&] { aes128CbcEncrypt(other, iv1, "x"); },
        [&] { aes128EcbEncrypt(key, p1); },
        [&] { QByteArray bad = aes128CbcEncrypt(key, iv1, "abc"); bad[15] = char(bad[15] ^ 1); EXPECT_THROW(aes128CbcDecrypt(key, iv1, bad), CryptoError); },
        [&] { EXPECT_THROW(aes128CbcDecrypt(key, iv1, QByteArray(16, 'z')), CryptoError); },
    };
    for (size_t i = 0; i < std::size(before); ++i) {
        // The earlier use is run again before each check, since each check is itself a use that
        // could hide what came before it.
        before[i]();
        // A 16-byte message encrypts to 32 bytes; the second block is padding that the published
        // vector does not have, so only the first is compared.
        EXPECT_EQ(aes128CbcEncrypt(key, iv1, p1).left(16), c1) << i;
        before[i]();
        EXPECT_EQ(aes128CbcEncrypt(key, c1, p2).left(16), c2) << i;
        before[i]();
        // Two blocks in one message also test the chaining between them.
        EXPECT_EQ(aes128CbcDecrypt(key, iv1, aes128CbcEncrypt(key, iv1, p1 + p2)), p1 + p2) << i;
        before[i]();
        EXPECT_EQ(aes128EcbDecrypt(key, aes128EcbEncrypt(key, p1)), p1) << i;
    }
}

// One keyed cipher for many messages: every message starts from the IV,
// and nothing of an earlier one (a failed padding check, a bad length, a
// message of another length) reaches the next.
TEST(Crypto, KeyedCbcStartsEveryMessageAfresh)
{
    const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray p1 = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a");
    const QByteArray c1 = QByteArray::fromHex("7649abac8119b246cee98e9b12e9197d");
    Aes128Cbc keyed(key, iv);
    // Made once, outside the list, so that the failing step below is only a decryption, with no
    // encryption just before it that might reset the cipher.
    QByteArray tampered = keyed.encrypt("abc");
    tampered[15] = char(tampered[15] ^ 1);
    const std::function<void()> before[] = {
        [] {},
        [&] { keyed.encrypt(QByteArray(33, 'q')); },
        [&] { keyed.decrypt(keyed.encrypt(QByteArray(17, 'r'))); },
        [&] { EXPECT_THROW(keyed.decrypt(tampered), CryptoError); },
        [&] { EXPECT_THROW(keyed.decrypt(QByteArray(16, 'z')), CryptoError); },
        [&] { EXPECT_THROW(keyed.decrypt(QByteArray(15, 'z')), CryptoError); },
    };
    for (size_t i = 0; i < std::size(before); ++i) {
        before[i]();
        EXPECT_EQ(keyed.encrypt(p1).left(16), c1) << i;
        before[i]();
        // The lengths run back to back on the same object, and each result must equal that of the
        // one-shot function, which takes key and IV anew.
        for (int len : {0, 1, 16, 33})
            EXPECT_EQ(keyed.encrypt(QByteArray(len, 'p')), aes128CbcEncrypt(key, iv, QByteArray(len, 'p'))) << i << len;
        before[i]();
        EXPECT_EQ(keyed.decrypt(aes128CbcEncrypt(key, iv, p1 + "tail")), p1 + "tail") << i;
    }
    // Wrong key or IV sizes must fail in the constructor, before any message is processed.
    EXPECT_THROW(Aes128Cbc(QByteArray(15, 'k'), iv), CryptoError);
    EXPECT_THROW(Aes128Cbc(key, QByteArray(8, 'i')), CryptoError);
}

TEST(Crypto, DigestsAndBase64)
{
    EXPECT_EQ(md5("abc").toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(sha256("abc").toHex(),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The rows cover each padding case: one byte over gives two "=", two bytes give one, and a
    // multiple of three gives none.
    const struct { const char *plain, *b64; } rows[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const auto &r : rows) {
        EXPECT_EQ(base64Encode(r.plain), QByteArray(r.b64));
        EXPECT_EQ(base64Decode(r.b64), QByteArray(r.plain));
    }
    // 100 bytes encode to 136 characters, long enough for an encoder that wraps at 64 or 76
    // columns to insert a line break.
    EXPECT_EQ(base64Encode(QByteArray(100, 'x')).indexOf('\n'), -1);
    EXPECT_THROW(base64Decode("Zm9v!"), CryptoError);
}

TEST(Crypto, Ed25519SignVerify)
{
    // The key is new on each run, so no fixed signature can be compared, only that signing and
    // verifying agree.
    const QByteArray priv = randomBytes(32);
    const QByteArray pub = ed25519PublicKey(priv);
    const QByteArray sig = ed25519Sign(priv, "package bytes");
    EXPECT_TRUE(ed25519Verify(pub, "package bytes", sig));
    EXPECT_FALSE(ed25519Verify(pub, "package bytez", sig));
    // A public key of the wrong length gives false here, not an exception.
    EXPECT_FALSE(ed25519Verify(pub.left(31), "package bytes", sig));
    // The 4 and the [89AB] are the version and variant digits of a random GUID; the hex letters
    // must be upper case.
    EXPECT_TRUE(newBracedGuid().contains(QRegularExpression(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$")));
}

TEST(AnsiText, GbkRoundTripAndWidth)
{
    EXPECT_EQ(toAnsi(QStringLiteral("考试")).size(), 4);
    EXPECT_EQ(toAnsi(QStringLiteral("考试")).toHex(), QByteArray("bfbccad4"));
    EXPECT_EQ(fromAnsi(QByteArray::fromHex("bfbccad4")), QStringLiteral("考试"));
    EXPECT_EQ(toAnsi(QStringLiteral("abc=1")), QByteArray("abc=1"));
    // An invalid byte or a cut double-byte character does not swallow the rest.
    EXPECT_EQ(fromAnsi(QByteArray("\xFF" "abc", 4)), QStringLiteral("\uFFFDabc"));
    // 0x81 opens a two-byte GBK character whose second byte is missing; it must give one
    // replacement character, with abc kept.
    EXPECT_EQ(fromAnsi(QByteArray("abc\x81", 4)), QStringLiteral("abc\uFFFD"));
}
