#pragma once
// The course token as kept in the task file: AES-256-GCM of its UTF-8
// bytes with a key of the current user (a 32-byte key file of mode 0600 in
// the data folder), laid out in the record's 256-byte token field:
//   0   2   ciphertext length n (little endian); 0 = no token
//   2  12   nonce
//  14  16   tag
//  30   n   ciphertext (n <= 226)
//  ..       zeros up to 256
#include <QByteArray>
#include <QString>

#include <optional>

namespace sendo {

constexpr int kTokenFieldBytes = 256;
constexpr int kTokenMaxUtf8 = kTokenFieldBytes - 30;

bool tokenFitsProtectedField(const QString &token);

// The key file of the current user: "token.key" in the uploader's data folder.
QString defaultTokenKeyFile();

// The 256-byte field, or an empty array when the token does not fit or the
// key cannot be read or made (reason in `error`).
QByteArray protectToken(const QString &token, const QString &keyFile, QString *error = nullptr);
// The token back from its field; nothing when the key is not the one it
// was protected with or the field was altered.
std::optional<QString> unprotectToken(const QByteArray &field, const QString &keyFile);
// The same with the key already read (readTokenKey), for many fields.
std::optional<QString> unprotectTokenWithKey(const QByteArray &field, const QByteArray &key);
// The user's key from its file; empty when it is missing or not this
// user's own.
QByteArray readTokenKey(const QString &keyFile);

}  // namespace sendo
