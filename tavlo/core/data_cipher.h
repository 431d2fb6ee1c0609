#pragma once
// The page cipher: AES-128-CBC with PKCS#7 padding and Base64 text.
//
//   QString b64 = EncryptText(plain, key, iv);
//   QString plain = DecryptText(b64, key, iv);        // "" on any failure
//   QByteArray utf8 = DecryptTextBytes(b64, key, iv); // the same, unconverted
//   DataCipher cipher(key, iv);                        // keyed once, for many texts
//   QString b64 = cipher.encrypt(plain);
//
// Keys and IVs are texts; their first 16 bytes of UTF-8 are used (a shorter
// text is filled up with zero bytes). Decryption succeeds only for valid
// Base64 (RFC 4648, "=" padding, no line breaks) of a non-zero multiple of
// 16 bytes whose PKCS#7 padding is valid; the plain text ends at its first
// zero byte.
#include "common/crypto.h"

#include <QByteArray>
#include <QString>

namespace tavlo {

// The 16 key (or IV) bytes made from a text.
QByteArray cipherKeyBytes(const QString &text);

// The page cipher under one key and IV, for many texts.
class DataCipher
{
public:
    DataCipher(const QString &key, const QString &iv);
    // Whether it was made with this key and IV.
    bool keyedWith(const QString &key, const QString &iv) const { return key == m_key && iv == m_iv; }

    QString encrypt(const QString &plain);
    QByteArray decryptBytes(const QString &base64);
    QString decrypt(const QString &base64) { return QString::fromUtf8(decryptBytes(base64)); }

private:
    QString m_key, m_iv;
    suite::crypto::Aes128Cbc m_cipher;
};

QString EncryptText(const QString &plain, const QString &key, const QString &iv);
QString DecryptText(const QString &base64, const QString &key, const QString &iv);
QByteArray DecryptTextBytes(const QString &base64, const QString &key, const QString &iv);

}  // namespace tavlo
