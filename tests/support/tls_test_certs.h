#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace orvane::test {

// A key pair and its certificate, generated at test time.
class TestCertificate final {
public:
    TestCertificate(std::shared_ptr<EVP_PKEY> key, std::shared_ptr<X509> cert);

    EVP_PKEY* key() const { return key_.get(); }
    X509* cert() const { return cert_.get(); }
    std::string cert_pem() const;
    // The SHA-256 of the DER encoding, as browsers show it: "AB:CD:...".
    QString sha256_fingerprint() const;

private:
    std::shared_ptr<EVP_PKEY> key_;
    std::shared_ptr<X509> cert_;
};

struct CertificateOptions {
    // Distinguished name in stored order, as (short name, value): {"C", "DE"}, {"O", "..."}, {"CN", "..."}.
    std::vector<std::pair<std::string, std::string>> subject;
    std::vector<std::string> dns_names;
    std::vector<std::string> ip_addresses;
    bool is_ca = false;
    // Validity relative to now, in seconds.
    long valid_from = -3600;
    long valid_until = 30L * 24 * 3600;
};

// Issued by `issuer`, or self-signed when it is null. EC P-256 keys keep generation fast.
TestCertificate make_certificate(const CertificateOptions& options, const TestCertificate* issuer = nullptr);

// The certificates most tests need, generated once per process.
struct TestPki {
    TestCertificate ca;          // a root the client is told to trust
    TestCertificate server;      // for 127.0.0.1 and localhost, issued by ca
    TestCertificate other_name;  // for other-name.test only, issued by ca
    TestCertificate expired;     // for 127.0.0.1, issued by ca, no longer valid
    TestCertificate self_signed; // for 127.0.0.1, issued by itself
    QString ca_file;             // ca as a PEM file
};
const TestPki& test_pki();

// Writes certificates as one PEM file into dir and returns its path.
QString write_pem_file(const QTemporaryDir& dir, const QString& name, const std::vector<const TestCertificate*>& certs);

// Makes the web checker trust exactly the given roots while it lives.
class TrustedCaScope final {
public:
    explicit TrustedCaScope(const QString& ca_file);
    ~TrustedCaScope();
    TrustedCaScope(const TrustedCaScope&) = delete;
    TrustedCaScope& operator=(const TrustedCaScope&) = delete;
};

} // namespace orvane::test
