#include "tavlo/core/data_cipher.h"

#include "common/crypto.h"

namespace tavlo {

QByteArray cipherKeyBytes(const QString &text)
{
    QByteArray bytes = text.toUtf8().left(16);
    bytes.append(QByteArray(16 - bytes.size(), '\0'));
    return bytes;
}

QString EncryptText(const QString &plain, const QString &key, const QString &iv)
{
    const QByteArray cipher = suite::crypto::aes128CbcEncrypt(cipherKeyBytes(key), cipherKeyBytes(iv), plain.toUtf8());
    return QString::fromLatin1(suite::crypto::base64Encode(cipher));
}

QByteArray DecryptTextBytes(const QString &base64, const QString &key, const QString &iv)
{
    if (base64.isEmpty())
        return {};
    try {
        const QByteArray cipher = suite::crypto::base64Decode(base64.toUtf8());
        if (cipher.isEmpty() || cipher.size() % 16 != 0)
            return {};
        // Throws on a wrong padding.
        QByteArray plain = suite::crypto::aes128CbcDecrypt(cipherKeyBytes(key), cipherKeyBytes(iv), cipher);
        const qsizetype zero = plain.indexOf('\0');
        if (zero >= 0)
            plain.truncate(zero);
        return plain;
    } catch (const suite::crypto::CryptoError &) {
        return {};
    }
}

QString DecryptText(const QString &base64, const QString &key, const QString &iv)
{
    return QString::fromUtf8(DecryptTextBytes(base64, key, iv));
}

}  // namespace tavlo
