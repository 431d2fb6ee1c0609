/*
 * Encrypts a token into its fixed-size field and decrypts it again, with a key kept in a file.
 * Protecting goes through userKey, which makes the key file when it cannot read one. Unprotecting
 * goes through readTokenKey, which never creates a key, since a fresh one could not open existing
 * fields. Both directions accept a key only through the checks in readKey and share the offsets
 * set by the constants below.
 */
#include "sendo/core/token_protect.h"

#include "common/crypto.h"
#include "sendo/core/sendo_paths.h"

#include <QDir>
#include <QFileInfo>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace sendo {
namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// 2 + 12 + 16 = 30, the offset of the ciphertext. It must agree with the 30 taken off in
// kTokenMaxUtf8, or the longest token would run past the field.
constexpr int kHeader = 2 + kNonceBytes + kTagBytes;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// `key` may hold unusable bytes after a failed read, so callers use it only when this returns
// true.
bool readKey(const QByteArray &path, QByteArray *key)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    // Checks the opened descriptor, not the path, so the file examined is the one that is read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size == kKeyBytes;
    // The mask picks the group and other bits: mode 0644 leaves 044 and is tightened to 0600,
    // while 0600 leaves 0 and is kept.
    if (ok && (st.st_mode & 077))
        ok = ::fchmod(fd, 0600) == 0;  // never leave the key readable by others
    if (ok) {
        key->resize(kKeyBytes);
        ok = ::read(fd, key->data(), kKeyBytes) == kKeyBytes;
    }
    ::close(fd);
    return ok;
}

// The user's key, made at the first use.
bool userKey(const QString &keyFile, QByteArray *key, QString *error)
{
    const QByteArray path = QFile::encodeName(keyFile);
    if (readKey(path, key))
        return true;
    QDir().mkpath(QFileInfo(keyFile).absolutePath());
    // O_EXCL keeps an existing key file from being overwritten, which would make the tokens
    // protected with it unreadable.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Another process made it meanwhile, or a broken one is in the way.
        if (errno == EEXIST && readKey(path, key))
            return true;
        if (error)
            *error = QStringLiteral("the token key file cannot be created: %1").arg(keyFile);
        return false;
    }
    const QByteArray fresh = suite::crypto::randomBytes(kKeyBytes);
    const bool ok = ::write(fd, fresh.constData(), kKeyBytes) == kKeyBytes && ::fsync(fd) == 0;
    ::close(fd);
    // A partly written file must go: readKey would refuse it for its size, and O_EXCL would then
    // block every later attempt to create the key.
    if (!ok) {
        ::unlink(path.constData());
        if (error)
            *error = QStringLiteral("the token key file cannot be written: %1").arg(keyFile);
        return false;
    }
    *key = fresh;
    return true;
}

}  // namespace

bool tokenFitsProtectedField(const QString &token)
{
    // The limit is in UTF-8 bytes, not characters: 100 characters of three bytes each make 300 and
    // do not fit in 226.
    return token.toUtf8().size() <= kTokenMaxUtf8;
}

QString defaultTokenKeyFile()
{
    return dataFolder() + QStringLiteral("/token.key");
}

QByteArray protectToken(const QString &token, const QString &keyFile, QString *error)
{
    const QByteArray plain = token.toUtf8();
    if (plain.size() > kTokenMaxUtf8) {
        if (error)
            *error = QStringLiteral("the token is too long for its field");
        return {};
    }
    QByteArray field(kTokenFieldBytes, '\0');
    if (plain.isEmpty())
        return field;
    QByteArray key;
    if (!userKey(keyFile, &key, error))
        return {};
    // GCM must not use a nonce twice with the same key, so each call draws a new one. The same
    // token therefore gives a different field each time.
    const QByteArray nonce = suite::crypto::randomBytes(kNonceBytes);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    auto *out = reinterpret_cast<unsigned char *>(field.data());
    // The order matters: cipher, nonce length, then key and nonce, and the tag can be fetched only
    // after the final step. The chain stops at the first failure.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
              && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                    reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
              && EVP_EncryptUpdate(ctx.get(), out + kHeader, &len,
                                   reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) == 1
              && len == plain.size() && EVP_EncryptFinal_ex(ctx.get(), out + kHeader + len, &len) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + 2 + kNonceBytes) == 1;
    if (!ok) {
        if (error)
            *error = QStringLiteral("the token cannot be protected");
        return {};
    }
    // Low byte first: a length of 200 is stored as 0xC8, 0x00.
    field[0] = char(plain.size() & 0xff);
    field[1] = char(plain.size() >> 8);
    memcpy(field.data() + 2, nonce.constData(), kNonceBytes);
    return field;
}

QByteArray readTokenKey(const QString &keyFile)
{
    QByteArray key;
    return readKey(QFile::encodeName(keyFile), &key) ? key : QByteArray();
}

std::optional<QString> unprotectToken(const QByteArray &field, const QString &keyFile)
{
    // Answers before the key file is opened, so an absent token does not depend on it.
    if (field.size() == kTokenFieldBytes && field[0] == 0 && field[1] == 0)
        return QString();  // no token: no key needed
    return unprotectTokenWithKey(field, readTokenKey(keyFile));
}

std::optional<QString> unprotectTokenWithKey(const QByteArray &field, const QByteArray &key)
{
    if (field.size() != kTokenFieldBytes)
        return std::nullopt;
    // The casts matter where char is signed: a stored 200 would otherwise read as -56.
    const int n = quint8(field[0]) | (quint8(field[1]) << 8);
    if (n == 0)
        return QString();
    // Bounding n keeps the reads inside the field, as 30 + 226 = 256. The key size is checked
    // because OpenSSL takes 32 bytes from the pointer without knowing its length.
    if (n > kTokenMaxUtf8 || key.size() != kKeyBytes)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(field.constData());
    QByteArray plain(n, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    QByteArray tag = field.mid(2 + kNonceBytes, kTagBytes);
    // The tag has to be set before the final step, which compares it. Decrypted bytes exist before
    // that, but they are handed out only when the comparison succeeds.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                    && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
                    && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                                          reinterpret_cast<const unsigned char *>(key.constData()), in + 2) == 1
                    && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &len, in + kHeader, n) == 1
                    && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1
                    && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + len, &len) == 1;
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

}  // namespace sendo
