#pragma once
// Cipher, digest and encoding wrappers over OpenSSL's libcrypto.
#include <QByteArray>
#include <memory>
#include <stdexcept>

namespace suite::crypto {

struct CryptoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// AES-128 in ECB mode, no padding: `data` must be a multiple of 16 bytes and
// `key` exactly 16 bytes, otherwise CryptoError.
QByteArray aes128EcbEncrypt(const QByteArray &key, const QByteArray &data);
QByteArray aes128EcbDecrypt(const QByteArray &key, const QByteArray &data);

// AES-128-CBC with PKCS#7 padding. Decryption throws CryptoError on a bad
// length or bad padding.
QByteArray aes128CbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain);
QByteArray aes128CbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher);

// The same cipher keyed once for many messages under one key and IV: the key
// schedule and the cipher's context of each direction are made at its first
// use instead of on every call. Every message starts from the IV again; nothing of one
// message (a failed padding check included) reaches the next. One thread at
// a time.
class Aes128Cbc
{
public:
    Aes128Cbc(const QByteArray &key, const QByteArray &iv);  // CryptoError on wrong sizes
    ~Aes128Cbc();
    Aes128Cbc(const Aes128Cbc &) = delete;
    Aes128Cbc &operator=(const Aes128Cbc &) = delete;

    QByteArray encrypt(const QByteArray &plain);
    QByteArray decrypt(const QByteArray &cipher);  // CryptoError as aes128CbcDecrypt

private:
    struct Contexts;
    std::unique_ptr<Contexts> m_contexts;
};

QByteArray md5(const QByteArray &data);     // raw 16 bytes
QByteArray sha256(const QByteArray &data);  // raw 32 bytes

// RFC 4648 Base64 with "=" padding and no line breaks. decode() throws
// CryptoError on characters outside the alphabet or a bad length.
QByteArray base64Encode(const QByteArray &data);
QByteArray base64Decode(const QByteArray &text);

// Ed25519 over the raw 32-byte public key and 64-byte signature.
bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
// Signs with a raw 32-byte private key (used by tools and tests that make
// signed packages).
QByteArray ed25519Sign(const QByteArray &privateKey, const QByteArray &message);
QByteArray ed25519PublicKey(const QByteArray &privateKey);

QByteArray randomBytes(int count);
// A fresh random GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case).
QString newBracedGuid();

}  // namespace suite::crypto
