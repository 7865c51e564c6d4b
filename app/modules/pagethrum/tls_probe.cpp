#include "app/modules/pagethrum/tls_probe.h"

#include "app/core/logger.h"
#include "app/modules/pagethrum/probe_connection.h"
#include "app/modules/pagethrum/tls_failure.h"
#include "app/modules/pagethrum/tls_trust.h"
#include "app/modules/pagethrum/url_parts.h"

#include <QByteArray>

#include <netdb.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

namespace {

using clock = std::chrono::steady_clock;

// Bounds the whole probe (lookup, connect and handshake), however slowly a peer keeps sending; each wait is
// bounded by ProbeClock's default limit of 2 s, like a socket time-out.
constexpr std::chrono::milliseconds PROBE_TOTAL_LIMIT{5000};

struct SslCtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

std::string openssl_error_text(unsigned long code)
{
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof(buffer));
    return buffer;
}

std::string openssl_queue_text()
{
    const unsigned long code = ERR_peek_last_error();
    return code ? openssl_error_text(code) : std::string("unknown TLS error");
}

// A socket BIO that never raises SIGPIPE: a peer that resets the connection must not end the process.
struct SocketBioState {
    int fd = -1;
    bool eof = false;
};

int socket_bio_write(BIO* bio, const char* data, int length)
{
    auto* state = static_cast<SocketBioState*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const ssize_t sent = ::send(state->fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int socket_bio_read(BIO* bio, char* data, int length)
{
    auto* state = static_cast<SocketBioState*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const ssize_t received = ::recv(state->fd, data, static_cast<size_t>(length), 0);
    if (received == 0)
        state->eof = true;
    else if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return static_cast<int>(received);
}

long socket_bio_ctrl(BIO* bio, int command, long /*number*/, void* /*pointer*/)
{
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return static_cast<SocketBioState*>(BIO_get_data(bio))->eof ? 1 : 0;
    default:
        return 0;
    }
}

int socket_bio_create(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* socket_bio_method()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* created = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "orvane probe socket");
        if (!created)
            throw std::runtime_error("cannot create the probe's socket BIO: " + openssl_queue_text());
        BIO_meth_set_write(created, socket_bio_write);
        BIO_meth_set_read(created, socket_bio_read);
        BIO_meth_set_ctrl(created, socket_bio_ctrl);
        BIO_meth_set_create(created, socket_bio_create);
        return created;
    }();
    return method;
}

// What chain verification found wrong, as (X509_V_ERR code, depth in the chain) in the order found.
using VerifyFindings = std::vector<std::pair<int, int>>;

// Records a verification failure and lets the handshake go on, so that the presented certificate can still be read
// for its expiry and issuer; the probe then reports the failure itself.
int note_verify_failure(int ok, X509_STORE_CTX* store)
{
    if (ok)
        return 1;
    const int ssl_index = SSL_get_ex_data_X509_STORE_CTX_idx();
    const auto* ssl = static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, ssl_index));
    if (auto* findings = ssl ? static_cast<VerifyFindings*>(SSL_get_app_data(ssl)) : nullptr)
        findings->emplace_back(X509_STORE_CTX_get_error(store), X509_STORE_CTX_get_error_depth(store));
    return 1;
}

// True when the only thing wrong with the chain is that the server's own certificate has expired.
bool only_leaf_expired(const VerifyFindings& findings)
{
    bool leaf = false;
    for (const auto& [error, depth] : findings) {
        if (error != X509_V_ERR_CERT_HAS_EXPIRED)
            return false;
        leaf = leaf || depth == 0;
    }
    return leaf;
}

// permissive: every protocol version and cipher suite the library still has, so that an old server's certificate
// can be read too.
SslCtxPtr make_client_context(bool permissive = false)
{
    SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx)
        throw std::runtime_error("cannot create TLS context: " + openssl_queue_text());
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, note_verify_failure);
    if (permissive) {
        SSL_CTX_set_security_level(ctx.get(), 0);
        SSL_CTX_set_min_proto_version(ctx.get(), 0);
        SSL_CTX_set_cipher_list(ctx.get(), "ALL:COMPLEMENTOFALL:@SECLEVEL=0");
    }
    const QString ca_file = trusted_ca_file();
    const bool loaded = ca_file.isEmpty()
        ? SSL_CTX_set_default_verify_paths(ctx.get()) == 1
        : SSL_CTX_load_verify_locations(ctx.get(), ca_file.toStdString().c_str(), nullptr) == 1;
    if (!loaded)
        throw std::runtime_error("cannot load trusted root certificates: " + openssl_queue_text());
    return ctx;
}

// One TCP connection with a TLS client on it, set up but not yet shaken hands. Stays where it was made: the BIO
// and the verification callback point into it.
struct TlsConnection {
    UniqueFd fd;
    SslPtr ssl;
    SocketBioState bio_state;
    VerifyFindings findings;

    TlsConnection() = default;
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // server_name: sent as SNI unless empty.
    ProbeStep open(const QString& host, int port, const QString& server_name, SSL_CTX& ctx, const ProbeClock& limits)
    {
        const ProbeStep connected = connect_probe_socket(host.toStdString(), port, is_ip_literal(host), limits, fd);
        if (connected.outcome != ProbeOutcome::ok)
            return connected;
        ssl.reset(SSL_new(&ctx));
        BIO* bio = ssl ? BIO_new(socket_bio_method()) : nullptr;
        if (!bio)
            return {ProbeOutcome::failed, "cannot create TLS connection: " + openssl_queue_text()};
        bio_state = {fd.get(), false};
        BIO_set_data(bio, &bio_state);
        SSL_set_bio(ssl.get(), bio, bio);
        SSL_set_app_data(ssl.get(), &findings);
        if (!server_name.isEmpty())
            SSL_set_tlsext_host_name(ssl.get(), server_name.toStdString().c_str());
        return {};
    }
};

struct HandshakeResult {
    ProbeOutcome outcome = ProbeOutcome::ok;
    std::string text;
    bool tls_layer = false;    // reported by the TLS library rather than the network
    bool verification = false; // the chain did not verify
    int reason = 0;
};

HandshakeResult handshake(SSL* ssl, int fd, const ProbeClock& limits)
{
    for (;;) {
        ERR_clear_error();
        errno = 0;
        const int rc = SSL_connect(ssl);
        const int saved_errno = errno;
        if (rc == 1)
            return {};
        const int error = SSL_get_error(ssl, rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            const ProbeOutcome waited = limits.wait_ready(fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
            if (waited == ProbeOutcome::ok)
                continue;
            return {waited, waited == ProbeOutcome::timed_out ? "timed out" : ""};
        }
        const unsigned long code = ERR_peek_last_error();
        if (code != 0) {
            const int reason = ERR_GET_REASON(code);
            return {ProbeOutcome::failed, openssl_error_text(code), true, reason == SSL_R_CERTIFICATE_VERIFY_FAILED,
                    reason};
        }
        if (error == SSL_ERROR_SYSCALL && saved_errno != 0)
            return {ProbeOutcome::failed, std::strerror(saved_errno)};
        return {ProbeOutcome::failed, "EOF occurred in violation of protocol", true};
    }
}

QString certificate_expiry(X509* cert)
{
    const ASN1_TIME* not_after = X509_get0_notAfter(cert);
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!not_after || !out || ASN1_TIME_print(out.get(), not_after) != 1)
        return DASH;
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    return QString::fromUtf8(data, length);
}

// The SHA-256 of the certificate's DER encoding as colon-separated upper-case hex pairs, as browsers show it.
QString certificate_fingerprint(X509* cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &length) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length))
                                   .toHex(':')
                                   .toUpper());
}

// The first organizationName of the issuer, else its first commonName, else its first attribute.
QString certificate_issuer(X509* cert)
{
    const X509_NAME* name = X509_get_issuer_name(cert);
    const int count = name ? X509_NAME_entry_count(name) : 0;
    std::optional<QString> first, organisation, common_name;
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        char type[128];
        OBJ_obj2txt(type, sizeof(type), X509_NAME_ENTRY_get_object(entry), 0);
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        const QString value = length >= 0 ? QString::fromUtf8(reinterpret_cast<char*>(utf8), length) : QString();
        OPENSSL_free(utf8);
        if (!first)
            first = value;
        if (!organisation && std::strcmp(type, "organizationName") == 0)
            organisation = value;
        if (!common_name && std::strcmp(type, "commonName") == 0)
            common_name = value;
    }
    if (organisation)
        return *organisation;
    if (common_name)
        return *common_name;
    return first.value_or(DASH);
}

} // namespace

TlsProbeInfo probe_tls(const QString& host, int port, const std::atomic<bool>& running,
                       std::chrono::steady_clock::time_point deadline)
{
    TlsProbeInfo info;
    const ProbeClock limits(running, std::min(deadline, clock::now() + PROBE_TOTAL_LIMIT));
    const SslCtxPtr ctx = make_client_context();
    const std::string where = host.toStdString() + ":" + std::to_string(port);

    const auto timed_out = [&] {
        LOG_DEBUG("SSL socket timeout for {}", where);
        info.error = QStringLiteral("SSL connection timed out");
        return info;
    };
    const auto network_failure = [&](const std::string& text) {
        LOG_DEBUG("SSL error for {}: {}", where, text);
        info.error = QStringLiteral("SSL Error: ") + QString::fromStdString(text);
        return info;
    };

    if (limits.stopped())
        return info;
    TlsConnection connection;
    const ProbeStep opened = connection.open(host, port, is_ip_literal(host) ? QString() : host, *ctx, limits);
    if (opened.outcome == ProbeOutcome::stopped || limits.stopped())
        return info;
    if (opened.outcome == ProbeOutcome::timed_out)
        return timed_out();
    if (opened.outcome == ProbeOutcome::failed)
        return network_failure(opened.text);
    SSL* const ssl = connection.ssl.get();
    const VerifyFindings& findings = connection.findings;

    const HandshakeResult shaken = handshake(ssl, connection.fd.get(), limits);
    if (shaken.outcome == ProbeOutcome::stopped || limits.stopped())
        return info;
    // A chain that did not verify is the finding even when the handshake failed after it, as it would have
    // ended there had the failure not been let through.
    if (!findings.empty() || shaken.verification) {
        if (const X509Ptr cert{SSL_get1_peer_certificate(ssl)}) {
            info.expiry = certificate_expiry(cert.get());
            info.issuer = certificate_issuer(cert.get());
            info.fingerprint = certificate_fingerprint(cert.get());
        }
        LOG_DEBUG("SSL Verification Error for {}", where);
        info.error = only_leaf_expired(findings) && info.expiry != DASH
            ? expired_certificate_message(info.expiry)
            : QStringLiteral("Untrusted or Self-Signed Certificate");
        return info;
    }
    if (shaken.outcome == ProbeOutcome::timed_out)
        return timed_out();
    if (shaken.outcome == ProbeOutcome::failed) {
        if (!shaken.tls_layer)
            return network_failure(shaken.text);
        const QString text = QString::fromStdString(shaken.text);
        LOG_DEBUG("SSL Error for {}: {}", where, text.toLower().toStdString());
        switch (classify_tls_failure(text.toLower(), shaken.reason)) {
        case TlsFailureKind::protocol_mismatch:
            info.error = protocol_mismatch_message(host, QString::number(port));
            info.protocol_mismatch = true;
            break;
        case TlsFailureKind::server_name:
            info.error = server_name_message();
            info.sni_error = true;
            break;
        case TlsFailureKind::other:
            info.error = QStringLiteral("SSL Error: ") + text;
            break;
        }
        return info;
    }

    const X509Ptr cert(SSL_get1_peer_certificate(ssl));
    if (!cert)
        return info;
    info.expiry = certificate_expiry(cert.get());
    info.issuer = certificate_issuer(cert.get());
    info.fingerprint = certificate_fingerprint(cert.get());
    return info;
}

TlsCertificateView read_tls_certificate(const QString& host, int port, const QString& server_name,
                                        const std::atomic<bool>& running, std::chrono::steady_clock::time_point deadline)
{
    TlsCertificateView view;
    const ProbeClock limits(running, std::min(deadline, clock::now() + PROBE_TOTAL_LIMIT));
    const SslCtxPtr ctx = make_client_context(true);
    if (limits.stopped())
        return view;
    TlsConnection connection;
    ProbeStep step = connection.open(host, port, server_name, *ctx, limits);
    if (step.outcome == ProbeOutcome::ok) {
        SSL_set_tlsext_status_type(connection.ssl.get(), TLSEXT_STATUSTYPE_ocsp);
        const HandshakeResult shaken = handshake(connection.ssl.get(), connection.fd.get(), limits);
        step = {shaken.outcome, shaken.text};
    }
    if (step.outcome == ProbeOutcome::stopped || limits.stopped())
        return view;
    SSL* const ssl = connection.ssl.get();
    if (ssl) {
        if (X509* leaf = SSL_get1_peer_certificate(ssl))
            view.leaf.reset(leaf, X509_free);
    }
    view.verify_errors = connection.findings;
    if (step.outcome == ProbeOutcome::ok) {
        const unsigned char* staple = nullptr;
        view.ocsp_stapled = SSL_get_tlsext_status_ocsp_resp(ssl, &staple) > 0 && staple;
        view.protocol = QString::fromLatin1(SSL_get_version(ssl));
        view.cipher = QString::fromLatin1(SSL_CIPHER_get_name(SSL_get_current_cipher(ssl)));
    } else if (!view.leaf) {
        view.error = step.outcome == ProbeOutcome::timed_out ? QStringLiteral("timed out")
                                                             : QString::fromStdString(step.text);
    }
    return view;
}

} // namespace orvane
