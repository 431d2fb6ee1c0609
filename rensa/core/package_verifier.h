#pragma once
// The check a downloaded package passes before it may run: its "sign" is
// the Base64 of an Ed25519 signature over the file's bytes, made with the
// key whose public half is the "UpdatePublicKey" setting. The same check,
// over the manifest's exact bytes, guards the manifest.
#include "rensa/core/sealed_package.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace rensa {

enum class VerifyResult {
    Verified,
    NoPublicKey,     // no usable key configured
    NoSignature,     // no signature given
    BadSignature,    // not Base64 of 64 bytes, or it does not match
    Unreadable,      // the file cannot be read, or is not a regular file
};

// Checks `bytes` against the Base64 signature with the Base64 raw public key.
VerifyResult verifySignature(const QByteArray &bytes, const QString &signBase64, const QString &publicKeyBase64);

// Copies the package at `filePath` into `sealed` (see SealedPackage) and
// checks that copy, so that what passes is exactly what can then run.
VerifyResult checkPackage(const QString &filePath, const QString &signBase64, const QString &publicKeyBase64,
                          SealedPackage *sealed, const std::function<void(qint64 copied)> &afterChunk = {});

// checkPackage without keeping the copy.
VerifyResult verifyPackage(const QString &filePath, const QString &signBase64, const QString &publicKeyBase64);

}  // namespace rensa
