#pragma once
// The encrypted container of the record and answer files: an 8-byte
// little-endian plaintext length, then the plaintext in AES-128-ECB blocks,
// the last block filled up with zero bytes. The key is the first 16 ANSI
// bytes of a name (zero-filled when shorter).
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace provka {

// "Encrypt stream error." / "Decrypt stream error." are the texts callers
// and the application handler see.
struct StreamCipherError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QByteArray exaKeyFromName(const QString &name);
QByteArray encryptExaContainer(const QByteArray &plain, const QString &keyName);
// Throws StreamCipherError("Decrypt stream error.") on a short header, a
// body that is not a multiple of 16 bytes, or a length beyond the body.
QByteArray decryptExaContainer(const QByteArray &file, const QString &keyName);

}  // namespace provka
