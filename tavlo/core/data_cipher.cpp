/*
 * Converts between plain text and Base64 of AES-CBC blocks, with both key texts turned into
 * 16-byte blocks once, in the constructor. The free functions build a DataCipher for one call and
 * drop it, so a caller with many texts saves the key setup by keeping one object.
 */
#include "tavlo/core/data_cipher.h"

#include "common/crypto.h"

namespace tavlo {

QByteArray cipherKeyBytes(const QString &text)
{
    QByteArray bytes = text.toUtf8().left(16);
    // A 10-byte text gets 6 zero bytes here; one of 16 or more gets none, because left(16) has
    // already cut it.
    bytes.append(QByteArray(16 - bytes.size(), '\0'));
    return bytes;
}

DataCipher::DataCipher(const QString &key, const QString &iv)
    : m_key(key), m_iv(iv), m_cipher(cipherKeyBytes(key), cipherKeyBytes(iv))
{
}

QString DataCipher::encrypt(const QString &plain)
{
    return QString::fromLatin1(suite::crypto::base64Encode(m_cipher.encrypt(plain.toUtf8())));
}

QByteArray DataCipher::decryptBytes(const QString &base64)
{
    if (base64.isEmpty())
        return {};
    try {
        const QByteArray cipher = suite::crypto::base64Decode(base64.toUtf8());
        if (cipher.isEmpty() || cipher.size() % 16 != 0)
            return {};
        // Throws on a wrong padding.
        QByteArray plain = m_cipher.decrypt(cipher);
        const qsizetype zero = plain.indexOf('\0');
        if (zero >= 0)
            plain.truncate(zero);
        return plain;
    } catch (const suite::crypto::CryptoError &) {
        // Failure looks the same to the caller as a text that decrypts to nothing.
        return {};
    }
}

QString EncryptText(const QString &plain, const QString &key, const QString &iv)
{
    return DataCipher(key, iv).encrypt(plain);
}

QByteArray DecryptTextBytes(const QString &base64, const QString &key, const QString &iv)
{
    return DataCipher(key, iv).decryptBytes(base64);
}

QString DecryptText(const QString &base64, const QString &key, const QString &iv)
{
    return QString::fromUtf8(DecryptTextBytes(base64, key, iv));
}

}  // namespace tavlo
