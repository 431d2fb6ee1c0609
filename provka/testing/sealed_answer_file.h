#pragma once
// An answer file as a working client writes it, made without the client's
// text converter: the sealed text is given as it is inside the seal (each
// line the hex digits of its GBK bytes), sealed under an ASCII key.
#include "common/crypto.h"

#include <QByteArray>
#include <QtEndian>

namespace provka::testing {

// The 8-byte little-endian length of `plain`, then `plain` zero-padded to
// whole AES blocks and encrypted (AES-128-ECB) under `asciiKey` padded to 16
// bytes with zeros.
inline QByteArray sealedAnswerFile(const QByteArray &plain, const QByteArray &asciiKey)
{
    QByteArray padded = plain;
    padded.append(QByteArray((16 - padded.size() % 16) % 16, '\0'));
    QByteArray out(8, '\0');
    qToLittleEndian<qint64>(plain.size(), out.data());
    QByteArray key = asciiKey;
    key.append(QByteArray(16 - key.size(), '\0'));
    return out + suite::crypto::aes128EcbEncrypt(key, padded);
}

}  // namespace provka::testing
