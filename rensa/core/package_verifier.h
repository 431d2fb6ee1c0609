#pragma once
// The check a downloaded package passes before it may run: its "sign" is
// the Base64 of an Ed25519 signature over the file's bytes, made with the
// key whose public half is the "UpdatePublicKey" setting.
#include <QString>

namespace rensa {

enum class VerifyResult {
    Verified,
    NoPublicKey,     // no usable key configured
    NoSignature,     // the manifest gave no "sign"
    BadSignature,    // not Base64 of 64 bytes, or it does not match
    Unreadable,      // the file cannot be read
};

VerifyResult verifyPackage(const QString &filePath, const QString &signBase64, const QString &publicKeyBase64);

}  // namespace rensa
