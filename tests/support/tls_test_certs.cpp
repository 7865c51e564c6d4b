#include "tests/support/tls_test_certs.h"

#include "app/modules/pagethrum/tls_trust.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QCryptographicHash>
#include <QFile>

#include <atomic>
#include <stdexcept>

namespace orvane::test {

namespace {

std::atomic<long> next_serial{1000};

void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value)
{
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
    if (!extension)
        throw std::runtime_error("cannot build certificate extension " + value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

std::string join(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const auto& part : parts)
        joined += (joined.empty() ? "" : ",") + part;
    return joined;
}

} // namespace

TestCertificate::TestCertificate(std::shared_ptr<EVP_PKEY> key, std::shared_ptr<X509> cert)
    : key_(std::move(key)), cert_(std::move(cert))
{
}

std::string TestCertificate::cert_pem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(out.get(), cert_.get());
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

QString TestCertificate::sha256_fingerprint() const
{
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert_.get(), &der);
    const QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(':').toUpper());
}

TestCertificate make_certificate(const CertificateOptions& options, const TestCertificate* issuer)
{
    std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::shared_ptr<X509> cert(X509_new(), &X509_free);
    if (!key || !cert)
        throw std::runtime_error("cannot generate a test key");
    X509* x = cert.get();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), next_serial++);
    X509_gmtime_adj(X509_getm_notBefore(x), options.valid_from);
    X509_gmtime_adj(X509_getm_notAfter(x), options.valid_until);
    X509_set_pubkey(x, key.get());

    X509_NAME* name = X509_get_subject_name(x);
    for (const auto& [field, value] : options.subject) {
        X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
    }
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->cert()) : name);

    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer ? issuer->cert() : x, x, nullptr, nullptr, 0);
    add_extension(x, &ctx, NID_basic_constraints, options.is_ca ? "critical,CA:TRUE" : "CA:FALSE");
    add_extension(x, &ctx, NID_key_usage,
                  options.is_ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyAgreement");
    add_extension(x, &ctx, NID_subject_key_identifier, "hash");
    if (issuer)
        add_extension(x, &ctx, NID_authority_key_identifier, "keyid:always");
    if (!options.is_ca)
        add_extension(x, &ctx, NID_ext_key_usage, "serverAuth");
    std::vector<std::string> alt_names;
    for (const auto& dns : options.dns_names)
        alt_names.push_back("DNS:" + dns);
    for (const auto& ip : options.ip_addresses)
        alt_names.push_back("IP:" + ip);
    if (!alt_names.empty())
        add_extension(x, &ctx, NID_subject_alt_name, join(alt_names));

    if (X509_sign(x, issuer ? issuer->key() : key.get(), EVP_sha256()) == 0)
        throw std::runtime_error("cannot sign a test certificate");
    return TestCertificate(key, cert);
}

QString write_pem_file(const QTemporaryDir& dir, const QString& name, const std::vector<const TestCertificate*>& certs)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    for (const TestCertificate* cert : certs)
        file.write(QByteArray::fromStdString(cert->cert_pem()));
    return path;
}

const TestPki& test_pki()
{
    static QTemporaryDir dir;
    static const TestPki pki = [] {
        const TestCertificate ca = make_certificate(
            {{{"C", "DE"}, {"O", "Orvane Test CA"}, {"CN", "Orvane Test Root"}}, {}, {}, true, -3600, 3650L * 86400});
        TestPki made{
            ca,
            make_certificate({{{"CN", "127.0.0.1"}}, {"localhost"}, {"127.0.0.1"}}, &ca),
            make_certificate({{{"CN", "other-name.test"}}, {"other-name.test"}, {}}, &ca),
            make_certificate({{{"CN", "127.0.0.1"}}, {"localhost"}, {"127.0.0.1"}, false, -3L * 86400, -86400}, &ca),
            make_certificate({{{"O", "Self Signed Org"}, {"CN", "127.0.0.1"}}, {"localhost"}, {"127.0.0.1"}}),
            {},
        };
        made.ca_file = write_pem_file(dir, QStringLiteral("test-ca.pem"), {&made.ca});
        return made;
    }();
    return pki;
}

TrustedCaScope::TrustedCaScope(const QString& ca_file)
{
    set_trusted_ca_file(ca_file);
}

TrustedCaScope::~TrustedCaScope()
{
    set_trusted_ca_file({});
}

} // namespace orvane::test
