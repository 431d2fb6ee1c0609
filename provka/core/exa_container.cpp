/*
 * Packs bytes into the encrypted file form and unpacks them again, with the key taken from a name
 * on both sides. Cipher failures come out as StreamCipherError, so callers need not know the
 * crypto library's own exceptions.
 */
#include "provka/core/exa_container.h"

#include "common/ansi_text.h"
#include "common/crypto.h"

#include <QtEndian>

namespace provka {

namespace {
const char kEncryptError[] = "Encrypt stream error.";
const char kDecryptError[] = "Decrypt stream error.";
}  // namespace

// Cuts by bytes, not characters: a name of 3 ANSI bytes gets 13 zeros, and names that share their
// first 16 bytes share a key.
QByteArray exaKeyFromName(const QString &name)
{
    QByteArray key = suite::toAnsi(name).left(16);
    key.append(QByteArray(16 - key.size(), '\0'));
    return key;
}

// The key is derived outside the cipher's error mapping: a code page that
// cannot be converted to is no damaged stream.
QByteArray encryptExaContainer(const QByteArray &plain, const QString &keyName)
{
    const QByteArray key = exaKeyFromName(keyName);
    try {
        QByteArray padded = plain;
        // 20 bytes grow to 32, which makes a 40-byte file; 32 bytes get no extra block. Only the
        // stored length tells filling from data.
        if (padded.size() % 16)
            padded.append(QByteArray(16 - padded.size() % 16, '\0'));
        QByteArray out(8, '\0');
        qToLittleEndian<qint64>(qint64(plain.size()), out.data());
        out += suite::crypto::aes128EcbEncrypt(key, padded);
        return out;
    } catch (const std::exception &) {
        throw StreamCipherError(kEncryptError);
    }
}

QByteArray decryptExaContainer(const QByteArray &file, const QString &keyName)
{
    const QByteArray key = exaKeyFromName(keyName);
    if (file.size() < 8)
        throw StreamCipherError(kDecryptError);
    const qint64 length = qFromLittleEndian<qint64>(file.constData());
    const QByteArray body = file.mid(8);
    // Checked before decrypting, so left(length) below stays within the body.
    if (length < 0 || length > body.size() || body.size() % 16 != 0)
        throw StreamCipherError(kDecryptError);
    try {
        return suite::crypto::aes128EcbDecrypt(key, body).left(length);
    } catch (const std::exception &) {
        throw StreamCipherError(kDecryptError);
    }
}

}  // namespace provka
