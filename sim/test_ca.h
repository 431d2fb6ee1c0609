#pragma once
// A throw-away certificate authority and a server certificate for the
// loopback names, made fresh at every start so that clients can trust the
// simulator's HTTPS servers through a CA file and nothing else.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace sim {

struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct TestCertificates {
    X509Ptr caCert;
    PkeyPtr caKey;
    X509Ptr serverCert;
    PkeyPtr serverKey;
};

// Makes a CA and a server certificate signed by it, valid for the given DNS
// names and IP addresses. Throws std::runtime_error when OpenSSL fails.
TestCertificates makeTestCertificates(const std::vector<std::string> &dnsNames,
                                      const std::vector<std::string> &ipAddresses);

std::string certificatePem(X509 *cert);
// Writes a PEM file (mode 0644); throws std::runtime_error on failure.
void writePemFile(const std::string &path, const std::string &pem);

}  // namespace sim
