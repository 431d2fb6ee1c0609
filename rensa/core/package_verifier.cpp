#include "rensa/core/package_verifier.h"

#include "common/crypto.h"

#include <QFile>

namespace rensa {
namespace {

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

}  // namespace

VerifyResult verifyPackage(const QString &filePath, const QString &signBase64, const QString &publicKeyBase64)
{
    const auto key = decode(publicKeyBase64, 32);
    if (!key)
        return VerifyResult::NoPublicKey;
    if (signBase64.trimmed().isEmpty())
        return VerifyResult::NoSignature;
    const auto signature = decode(signBase64, 64);
    if (!signature)
        return VerifyResult::BadSignature;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return VerifyResult::Unreadable;
    // Mapped rather than read, so a package of several gigabytes costs no heap.
    QByteArray message;
    const qint64 size = file.size();
    uchar *mapped = nullptr;
    if (size > 0) {
        mapped = file.map(0, size);
        if (!mapped)
            return VerifyResult::Unreadable;
        message = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size));
    }
    const bool ok = suite::crypto::ed25519Verify(*key, message, *signature);
    message = QByteArray();
    if (mapped)
        file.unmap(mapped);
    return ok ? VerifyResult::Verified : VerifyResult::BadSignature;
}

}  // namespace rensa
