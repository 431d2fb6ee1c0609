// rensa-sign: makes the keys and package signatures that the updater checks.
//
//   rensa-sign keygen                   prints "private <Base64>" and "public <Base64>"
//   rensa-sign public <private>         prints the public key of a private key
//   rensa-sign sign <private> <file>    prints the Base64 signature of the file
//   rensa-sign manifest <private> <update.xml>
//                                       writes <update.xml>.sig, the signature of
//                                       the manifest's exact bytes, to publish
//                                       beside it
//
// <private> is the Base64 raw 32-byte key, or @<file> holding it (keeps the
// key off the process list). The public key goes into the product's
// "UpdatePublicKey" setting, a package's signature into the manifest's
// "sign". A manifest is signed last, once it holds every package's "sign".
#include "common/crypto.h"

#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: rensa-sign keygen | public <private> | sign <private> <file> | "
                         "manifest <private> <update.xml>\n");
    return 2;
}

bool readKey(const char *arg, QByteArray *key)
{
    QByteArray text(arg);
    if (text.startsWith('@')) {
        QFile f(QString::fromLocal8Bit(text.mid(1)));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        text = f.readAll().trimmed();
    }
    try {
        *key = suite::crypto::base64Decode(text.trimmed());
    } catch (const suite::crypto::CryptoError &) {
        return false;
    }
    return key->size() == 32;
}

}  // namespace

int main(int argc, char **argv)
{
    using namespace suite::crypto;
    if (argc < 2)
        return usage();
    if (std::strcmp(argv[1], "keygen") == 0 && argc == 2) {
        const QByteArray priv = randomBytes(32);
        std::printf("private %s\npublic %s\n", base64Encode(priv).constData(),
                    base64Encode(ed25519PublicKey(priv)).constData());
        return 0;
    }
    QByteArray key;
    if (argc < 3 || !readKey(argv[2], &key)) {
        std::fprintf(stderr, "rensa-sign: the private key must be Base64 of 32 bytes\n");
        return argc < 3 ? usage() : 1;
    }
    if (std::strcmp(argv[1], "public") == 0 && argc == 3) {
        std::printf("%s\n", base64Encode(ed25519PublicKey(key)).constData());
        return 0;
    }
    // "sign" prints the file's signature, "manifest" writes it beside the file.
    const bool print = std::strcmp(argv[1], "sign") == 0;
    if ((print || std::strcmp(argv[1], "manifest") == 0) && argc == 4) {
        QFile f(QString::fromLocal8Bit(argv[3]));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "rensa-sign: cannot read %s\n", argv[3]);
            return 1;
        }
        const QByteArray signature = base64Encode(ed25519Sign(key, f.readAll())) + '\n';
        if (print) {
            std::fputs(signature.constData(), stdout);
            return 0;
        }
        QFile out(f.fileName() + QStringLiteral(".sig"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(signature) != signature.size() ||
            !out.flush()) {
            std::fprintf(stderr, "rensa-sign: cannot write %s.sig\n", argv[3]);
            return 1;
        }
        return 0;
    }
    return usage();
}
