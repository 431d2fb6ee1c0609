/*
 * Wraps OpenSSL's EVP calls for AES-128, digests and Ed25519, with Qt's Base64 and a GUID maker
 * beside them. The one-shot AES functions go through runCipher, which keys a fresh context and
 * puts one message through it; Aes128Cbc uses the same two steps but keeps its contexts between
 * messages. OpenSSL objects are held in unique_ptr with their matching free functions, so a throw
 * part way still releases them. Bad input is reported as CryptoError, except in ed25519Verify,
 * which answers false.
 */
#include "common/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QRandomGenerator>
#include <QString>
#include <memory>

namespace suite::crypto {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

void checkSizes(const QByteArray &key, const QByteArray &iv)
{
    if (key.size() != 16)
        throw CryptoError("AES-128 needs a 16-byte key");
    // An empty IV passes because ECB takes none; the CBC callers put 16 zero bytes in place of an
    // empty one before they get here.
    if (!iv.isEmpty() && iv.size() != 16)
        throw CryptoError("AES needs a 16-byte IV");
}

// A context keyed for one direction; an empty `iv` for ECB.
CipherCtx keyedContext(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv, bool encrypt,
                       bool padding)
{
    checkSizes(key, iv);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // The cipher is null when its fetch failed, so that failure surfaces here as an exception and
    // not in the fetching functions.
    if (!ctx || !cipher)
        throw CryptoError("cipher context");
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1)
        throw CryptoError("cipher init");
    // Padding is on by default in EVP, so ECB has to switch it off explicitly; otherwise a 16-byte
    // block would encrypt to 32 bytes.
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    return ctx;
}

// One message through a keyed context. `restartIv`: the context has been
// used before and starts again from this IV (the key stays expanded).
QByteArray runKeyed(EVP_CIPHER_CTX *ctx, const QByteArray &restartIv, const QByteArray &in, bool encrypt)
{
    if (!restartIv.isEmpty()
        && EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr,
                             reinterpret_cast<const unsigned char *>(restartIv.constData()), encrypt ? 1 : 0) != 1)
        throw CryptoError("cipher init");
    // Room for the padding block: 16 bytes of padded plaintext give 32 bytes out, 5 bytes give 16.
    // The buffer starts uninitialized, so the resize below must cut it to what was really written.
    QByteArray out(in.size() + 32, Qt::Uninitialized);
    int n1 = 0, n2 = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(ctx, o, &n1, reinterpret_cast<const unsigned char *>(in.constData()), int(in.size())) != 1)
        throw CryptoError("cipher update");
    // The final step writes behind the n1 bytes of the update. When decrypting with padding it
    // also checks and strips the padding, which is why a wrong key or damaged data usually shows
    // up only here.
    if (EVP_CipherFinal_ex(ctx, o + n1, &n2) != 1)
        throw CryptoError(encrypt ? "cipher final" : "bad padding or length");
    out.resize(n1 + n2);
    return out;
}

QByteArray runCipher(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv,
                     const QByteArray &in, bool encrypt, bool padding)
{
    const CipherCtx ctx = keyedContext(cipher, key, iv, encrypt, padding);
    // The context is fresh and already holds its IV, so the restart IV stays empty and the second
    // init is skipped.
    return runKeyed(ctx.get(), {}, in, encrypt);
}

// The ciphers fetched from the provider once: an implicit fetch on every
// use walks the provider's tables each time (tens of microseconds on a page
// function's call, when the caches are cold between calls).
const EVP_CIPHER *aes128Cbc()
{
    // A function-local static is initialized once even with several threads calling. The fetched
    // cipher is kept for the life of the process and is never freed here.
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    return cipher;
}

const EVP_CIPHER *aes128Ecb()
{
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    return cipher;
}

QByteArray digest(const EVP_MD *md, const QByteArray &data)
{
    // Large enough for the longest digest EVP knows; len then tells how much was filled, 16 bytes
    // for MD5 and 32 for SHA-256.
    unsigned char buf[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), buf, &len, md, nullptr) != 1)
        throw CryptoError("digest");
    return QByteArray(reinterpret_cast<const char *>(buf), int(len));
}

}  // namespace

QByteArray aes128EcbEncrypt(const QByteArray &key, const QByteArray &data)
{
    // Without padding the cipher cannot finish a partial block, so 20 bytes are refused here
    // before any context is made. Empty data passes this check.
    if (data.size() % 16 != 0)
        throw CryptoError("ECB data is not a multiple of 16 bytes");
    return runCipher(aes128Ecb(), key, {}, data, true, false);
}

QByteArray aes128EcbDecrypt(const QByteArray &key, const QByteArray &data)
{
    if (data.size() % 16 != 0)
        throw CryptoError("Invalid buffer size for decryption");
    return runCipher(aes128Ecb(), key, {}, data, false, false);
}

QByteArray aes128CbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    // Padding always adds between 1 and 16 bytes, so the result is longer than the input, and
    // empty input still gives one block. An empty IV stands for 16 zero bytes, and
    // aes128CbcDecrypt must keep the same substitution for the two to match.
    return runCipher(aes128Cbc(), key, iv.isEmpty() ? QByteArray(16, '\0') : iv, plain, true, true);
}

QByteArray aes128CbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher)
{
    // Padded ciphertext holds at least one block, so unlike in ECB an empty input is an error.
    if (cipher.isEmpty() || cipher.size() % 16 != 0)
        throw CryptoError("CBC data is not a positive multiple of 16 bytes");
    return runCipher(aes128Cbc(), key, iv.isEmpty() ? QByteArray(16, '\0') : iv, cipher, false, true);
}

// Each direction's context is keyed when first used: a one-shot use and a
// cipher that only encrypts make one key schedule, not two.
struct Aes128Cbc::Contexts
{
    QByteArray key;
    QByteArray iv;
    // Null until the direction is first used; run() takes null as the sign that the context still
    // has to be keyed.
    CipherCtx encrypt{nullptr, &EVP_CIPHER_CTX_free};
    CipherCtx decrypt{nullptr, &EVP_CIPHER_CTX_free};

    QByteArray run(const QByteArray &in, bool toCipher)
    {
        CipherCtx &ctx = toCipher ? encrypt : decrypt;
        // If keying throws, the slot stays null and the next call tries again.
        if (!ctx)
            ctx = keyedContext(aes128Cbc(), key, iv, toCipher, true);
        // The stored IV is never empty, so runKeyed restarts from it on every message. Without
        // that, the second message would chain on from the last block of the first, and a failed
        // decryption could leave its state behind.
        return runKeyed(ctx.get(), iv, in, toCipher);
    }
};

Aes128Cbc::Aes128Cbc(const QByteArray &key, const QByteArray &iv) : m_contexts(std::make_unique<Contexts>())
{
    m_contexts->key = key;
    m_contexts->iv = iv.isEmpty() ? QByteArray(16, '\0') : iv;
    // Checked here because keying waits for the first message; a wrong size then fails at
    // construction and not at some later encrypt or decrypt.
    checkSizes(m_contexts->key, m_contexts->iv);
}

// Defined here, where Contexts is a complete type, since the unique_ptr in the header cannot
// delete an incomplete one.
Aes128Cbc::~Aes128Cbc() = default;

QByteArray Aes128Cbc::encrypt(const QByteArray &plain) { return m_contexts->run(plain, true); }

QByteArray Aes128Cbc::decrypt(const QByteArray &cipher)
{
    if (cipher.isEmpty() || cipher.size() % 16 != 0)
        throw CryptoError("CBC data is not a positive multiple of 16 bytes");
    return m_contexts->run(cipher, false);
}

QByteArray md5(const QByteArray &data) { return digest(EVP_md5(), data); }
QByteArray sha256(const QByteArray &data) { return digest(EVP_sha256(), data); }

QByteArray base64Encode(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64Encoding);
}

QByteArray base64Decode(const QByteArray &text)
{
    // The abort option makes Qt report the first illegal character; by default it skips such
    // characters and decodes the rest.
    auto r = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (r.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw CryptoError("invalid Base64 text");
    return r.decoded;
}

bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // Sizes are checked first because the fixed lengths 32 and 64 are passed to OpenSSL below,
    // which would read past a shorter array.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; EVP requires null here.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // A mismatch gives 0 and other errors may give a negative value, so only exactly 1 counts as
    // verified.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()), 64,
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size())) == 1;
}

namespace {
std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> privateKeyOf(const QByteArray &privateKey)
{
    // Guards the fixed length of 32 given to OpenSSL below. Signing and public key derivation both
    // load their key through here, so they reject the same inputs.
    if (privateKey.size() != 32)
        throw CryptoError("Ed25519 private key must be 32 bytes");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                     reinterpret_cast<const unsigned char *>(privateKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key)
        throw CryptoError("Ed25519 private key");
    return key;
}
}  // namespace

QByteArray ed25519Sign(const QByteArray &privateKey, const QByteArray &message)
{
    auto key = privateKeyOf(privateKey);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        throw CryptoError("Ed25519 sign init");
    size_t len = 64;
    QByteArray sig(64, '\0');
    // Ed25519 works only in one shot in EVP, over the whole message at once. On entry len is the
    // room in sig, and the signature fills all 64 bytes.
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size())) != 1)
        throw CryptoError("Ed25519 sign");
    return sig;
}

QByteArray ed25519PublicKey(const QByteArray &privateKey)
{
    auto key = privateKeyOf(privateKey);
    QByteArray pub(32, '\0');
    size_t len = 32;
    // The public half is computed by OpenSSL from the private key, so no separate copy of it is
    // needed.
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(pub.data()), &len) != 1)
        throw CryptoError("Ed25519 public key");
    return pub;
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, '\0');
    // A count of zero returns an empty array without asking the generator.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw CryptoError("random bytes");
    return out;
}

QString newBracedGuid()
{
    // From the kernel's generator: the library's generator sets itself up
    // at its first use (about 3 ms), which the browser would otherwise pay
    // on its GUI thread at start for its per-run identifier.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray b(reinterpret_cast<const char *>(words), sizeof words);
    // Sets the version to 4 and keeps the low four bits: 0xF7 becomes 0x47. This byte opens the
    // third group, so that group always starts with "4".
    b[6] = char((b[6] & 0x0F) | 0x40);
    // Sets the top two bits to binary 10 for the variant: 0xFF becomes 0xBF. The fourth group
    // therefore starts with 8, 9, A or B.
    b[8] = char((b[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(b.toHex()).toUpper();
    // The 16 bytes give 32 hex digits, cut at offsets 0, 8, 12, 16 and 20 into groups of 8, 4, 4,
    // 4 and 12.
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12));
}

}  // namespace suite::crypto
