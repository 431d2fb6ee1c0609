/*
 * Builds a self-signed test CA and a server certificate signed by it, and turns certificates into
 * PEM text and files. makeTestCertificates makes a key and a bare certificate for each of the two,
 * adds issuer and extensions, and signs last, because the signature covers all that precedes it.
 * The CA must be finished first, since the server certificate copies its name and key identifier.
 */
#include "sim/test_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace sim {
namespace {

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test CA: ") + what + " failed");
}

PkeyPtr newKey()
{
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The "hash" key identifier is computed from the subject's public key, and "keyid" is read
    // from the issuer, so both certificates must be in the context.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    const int ok = X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so ext is freed here on success and failure alike, before check
    // can throw.
    X509_EXTENSION_free(ext);
    check(ok == 1, "adding an extension");
}

X509Ptr newCertificate(EVP_PKEY *key, const char *commonName, int days)
{
    X509Ptr cert(X509_new());
    check(cert != nullptr, "X509_new");
    // Version numbers start at zero, so 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2) == 1, "version");
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // With the top bit clear the serial fits in 16 encoded bytes; a first byte of 0xff becomes
    // 0x7f instead of needing a leading zero byte.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    check(bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr, "serial");
    BN_free(bn);
    // A little slack backwards so that clock differences never matter.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(days) * 24 * 3600);
    check(X509_set_pubkey(cert.get(), key) == 1, "public key");
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Academy Simulator"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    return cert;
}

}  // namespace

TestCertificates makeTestCertificates(const std::vector<std::string> &dnsNames,
                                      const std::vector<std::string> &ipAddresses)
{
    TestCertificates out;
    out.caKey = newKey();
    out.caCert = newCertificate(out.caKey.get(), "Academy Simulator Test CA", 3650);
    X509 *ca = out.caCert.get();
    check(X509_set_issuer_name(ca, X509_get_subject_name(ca)) == 1, "CA issuer");
    addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server's "keyid:always" below copies this identifier and fails if the issuer has none.
    addExtension(ca, ca, NID_subject_key_identifier, "hash");
    check(X509_sign(ca, out.caKey.get(), EVP_sha256()) > 0, "CA signature");

    out.serverKey = newKey();
    const std::string cn = dnsNames.empty() ? std::string("localhost") : dnsNames.front();
    out.serverCert = newCertificate(out.serverKey.get(), cn.c_str(), 825);
    X509 *srv = out.serverCert.get();
    check(X509_set_issuer_name(srv, X509_get_subject_name(ca)) == 1, "server issuer");
    std::string san;
    for (const auto &d : dnsNames)
        san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
    for (const auto &ip : ipAddresses)
        san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
    addExtension(srv, ca, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(srv, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(srv, ca, NID_ext_key_usage, "serverAuth");
    addExtension(srv, ca, NID_subject_key_identifier, "hash");
    addExtension(srv, ca, NID_authority_key_identifier, "keyid:always");
    if (!san.empty())
        addExtension(srv, ca, NID_subject_alt_name, san);
    // Signed with the CA's key, not the server's own; X509_sign returns the signature size, hence
    // the test for more than zero.
    check(X509_sign(srv, out.caKey.get(), EVP_sha256()) > 0, "server signature");
    return out;
}

std::string certificatePem(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    check(bio != nullptr, "BIO_new");
    const int ok = PEM_write_bio_X509(bio, cert);
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own memory, so the text is copied before BIO_free.
    std::string pem = ok == 1 && len > 0 ? std::string(data, size_t(len)) : std::string();
    BIO_free(bio);
    check(!pem.empty(), "PEM encoding");
    return pem;
}

void writePemFile(const std::string &path, const std::string &pem)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << pem;
    // Buffered bytes may reach the disk only on close, so the stream is tested afterwards; that
    // one test also catches a failed open.
    f.close();
    if (!f)
        throw std::runtime_error("test CA: cannot write " + path);
}

}  // namespace sim
