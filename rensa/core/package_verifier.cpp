/*
 * Checks Ed25519 signatures over bytes in memory or over a package file. Both routes decode the
 * key and the signature first, so unusable text is reported before a file is copied or a signature
 * computed. For a file, the check runs on the sealed copy and not on the path, and a copy that
 * passes stays with the caller for later use. A decoding error ends as a VerifyResult value, not
 * as an exception.
 */
#include "rensa/core/package_verifier.h"

#include "common/crypto.h"

#include <optional>

namespace rensa {
namespace {

// White space around the text is dropped, so a trailing newline does no harm, but the decoded
// length must match exactly.
std::optional<QByteArray> decode(const QString &text, int expectedSize)
{
    try {
        const QByteArray raw = suite::crypto::base64Decode(text.trimmed().toLatin1());
        if (raw.size() == expectedSize)
            return raw;
    } catch (const suite::crypto::CryptoError &) {
    }
    return std::nullopt;
}

// The key and signature as raw bytes, or why they cannot be used.
VerifyResult decodeBoth(const QString &signBase64, const QString &publicKeyBase64, QByteArray *key,
                        QByteArray *signature)
{
    // The key is judged first: with neither key nor signature given, the answer is NoPublicKey.
    const auto k = decode(publicKeyBase64, 32);
    if (!k)
        return VerifyResult::NoPublicKey;
    if (signBase64.trimmed().isEmpty())
        return VerifyResult::NoSignature;
    const auto s = decode(signBase64, 64);
    if (!s)
        return VerifyResult::BadSignature;
    *key = *k;
    *signature = *s;
    // Means only that both texts decoded; the signature itself has not been checked yet.
    return VerifyResult::Verified;
}

}  // namespace

VerifyResult verifySignature(const QByteArray &bytes, const QString &signBase64, const QString &publicKeyBase64)
{
    QByteArray key, signature;
    const VerifyResult usable = decodeBoth(signBase64, publicKeyBase64, &key, &signature);
    if (usable != VerifyResult::Verified)
        return usable;
    return suite::crypto::ed25519Verify(key, bytes, signature) ? VerifyResult::Verified : VerifyResult::BadSignature;
}

VerifyResult checkPackage(const QString &filePath, const QString &signBase64, const QString &publicKeyBase64,
                          SealedPackage *sealed, const std::function<void(qint64)> &afterChunk)
{
    QByteArray key, signature;
    const VerifyResult usable = decodeBoth(signBase64, publicKeyBase64, &key, &signature);
    if (usable != VerifyResult::Verified)
        return usable;
    if (SealedPackage::copyFrom(filePath, sealed, afterChunk) != kOk)
        return VerifyResult::Unreadable;
    // The sealed copy is mapped, not read onto the heap.
    const bool ok = suite::crypto::ed25519Verify(key, sealed->bytes(), signature);
    // A copy that fails is replaced by an empty SealedPackage, so the caller is not left holding
    // bytes that did not pass.
    if (!ok)
        *sealed = SealedPackage();
    return ok ? VerifyResult::Verified : VerifyResult::BadSignature;
}

VerifyResult verifyPackage(const QString &filePath, const QString &signBase64, const QString &publicKeyBase64)
{
    SealedPackage sealed;
    return checkPackage(filePath, signBase64, publicKeyBase64, &sealed);
}

}  // namespace rensa
