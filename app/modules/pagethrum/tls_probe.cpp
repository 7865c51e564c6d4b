#include "app/modules/pagethrum/tls_probe.h"

#include "app/core/logger.h"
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
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orvane {

namespace {

using clock = std::chrono::steady_clock;

// Bounds the connect and every wait of the handshake, like a socket time-out.
constexpr int PROBE_TIMEOUT_MS = 2000;
// Bounds the whole probe (lookup, connect and handshake), however slowly a peer keeps sending.
constexpr std::chrono::milliseconds PROBE_TOTAL_LIMIT{5000};
// The longest a wait goes without looking at the running flag.
constexpr clock::duration STOP_SLICE = std::chrono::milliseconds(50);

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

class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

enum class Outcome { ok, timed_out, stopped, failed };

struct StepResult {
    Outcome outcome = Outcome::ok;
    std::string text;
};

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

// The limits of one probe: every wait is cut into short slices so that a cleared running flag is seen within one
// slice, and no wait runs past its own PROBE_TIMEOUT_MS or the probe's overall deadline.
class ProbeClock final {
public:
    ProbeClock(const std::atomic<bool>& running, clock::time_point deadline) : running_(running), deadline_(deadline)
    {
    }

    bool stopped() const { return !running_.load(); }
    bool expired() const { return clock::now() >= deadline_; }

    // Waits until the socket is ready for `events`.
    Outcome wait_ready(int fd, short events) const
    {
        const clock::time_point limit
            = std::min(clock::now() + std::chrono::milliseconds(PROBE_TIMEOUT_MS), deadline_);
        for (;;) {
            if (stopped())
                return Outcome::stopped;
            const clock::time_point now = clock::now();
            if (now >= limit)
                return Outcome::timed_out;
            pollfd entry{fd, events, 0};
            const int rc = ::poll(&entry, 1, slice_ms(limit - now));
            if (rc > 0 || (rc < 0 && errno != EINTR))
                return Outcome::ok; // on a poll failure the next socket call reports it
        }
    }

    // Waits for a name lookup running on its own thread; bounded by the deadline, not by the per-wait limit.
    template <typename Done>
    Outcome wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, Done done) const
    {
        for (;;) {
            if (done())
                return Outcome::ok;
            if (stopped())
                return Outcome::stopped;
            const clock::time_point now = clock::now();
            if (now >= deadline_)
                return Outcome::timed_out;
            changed.wait_for(lock, std::chrono::milliseconds(slice_ms(deadline_ - now)));
        }
    }

private:
    static int slice_ms(clock::duration left)
    {
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(std::min(left, STOP_SLICE)).count());
    }

    const std::atomic<bool>& running_;
    const clock::time_point deadline_;
};

// A name lookup on a thread of its own, which a stop or the deadline may abandon: the thread then frees the
// answer when it ends. Address literals are answered at once, without the thread.
struct NameLookup {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int rc = 0;
    int saved_errno = 0;
    addrinfo* found = nullptr;

    ~NameLookup()
    {
        if (found)
            ::freeaddrinfo(found);
    }
};

void run_lookup(NameLookup& lookup, const std::string& host, const std::string& port, bool numeric)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numeric ? AI_NUMERICHOST : 0;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    const int saved_errno = errno;
    std::lock_guard lock(lookup.mutex);
    lookup.rc = rc;
    lookup.saved_errno = saved_errno;
    lookup.found = found;
    lookup.done = true;
    lookup.changed.notify_all();
}

StepResult resolve(const std::string& host, int port, bool numeric, const ProbeClock& limits,
                   std::shared_ptr<NameLookup>& lookup)
{
    lookup = std::make_shared<NameLookup>();
    if (numeric) {
        run_lookup(*lookup, host, std::to_string(port), true);
    } else {
        try {
            std::thread([lookup, host, port] { run_lookup(*lookup, host, std::to_string(port), false); }).detach();
        } catch (const std::system_error&) {
            run_lookup(*lookup, host, std::to_string(port), false);
        }
    }
    std::unique_lock lock(lookup->mutex);
    const Outcome waited = limits.wait_for(lock, lookup->changed, [&] { return lookup->done; });
    if (waited == Outcome::timed_out)
        return {Outcome::timed_out, "timed out"};
    if (waited == Outcome::stopped)
        return {Outcome::stopped, {}};
    if (lookup->rc != 0)
        return {Outcome::failed,
                lookup->rc == EAI_SYSTEM ? std::strerror(lookup->saved_errno) : gai_strerror(lookup->rc)};
    return {};
}

// One non-blocking connect per resolved address, each bounded by PROBE_TIMEOUT_MS; the first failure is reported.
StepResult connect_tcp(const std::string& host, int port, bool numeric, const ProbeClock& limits,
                       UniqueFd& socket_out)
{
    std::shared_ptr<NameLookup> lookup;
    const StepResult resolved = resolve(host, port, numeric, limits, lookup);
    if (resolved.outcome != Outcome::ok)
        return resolved;

    std::optional<StepResult> first_failure;
    for (const addrinfo* address = lookup->found; address && !limits.expired(); address = address->ai_next) {
        UniqueFd fd(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                             address->ai_protocol));
        StepResult attempt;
        if (fd.get() < 0) {
            attempt = {Outcome::failed, std::strerror(errno)};
        } else if (::connect(fd.get(), address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
            attempt = {Outcome::failed, std::strerror(errno)};
        } else if (const Outcome waited = limits.wait_ready(fd.get(), POLLOUT); waited == Outcome::stopped) {
            return {Outcome::stopped, {}};
        } else if (waited == Outcome::timed_out) {
            attempt = {Outcome::timed_out, "timed out"};
        } else {
            int error = 0;
            socklen_t length = sizeof(error);
            if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error == 0) {
                socket_out = std::move(fd);
                return {};
            }
            attempt = {Outcome::failed, std::strerror(error)};
        }
        if (!first_failure)
            first_failure = attempt;
    }
    if (!first_failure && limits.expired())
        return {Outcome::timed_out, "timed out"};
    return first_failure.value_or(StepResult{Outcome::failed, "no address found"});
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

SslCtxPtr make_client_context()
{
    SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx)
        throw std::runtime_error("cannot create TLS context: " + openssl_queue_text());
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, note_verify_failure);
    const QString ca_file = trusted_ca_file();
    const bool loaded = ca_file.isEmpty()
        ? SSL_CTX_set_default_verify_paths(ctx.get()) == 1
        : SSL_CTX_load_verify_locations(ctx.get(), ca_file.toStdString().c_str(), nullptr) == 1;
    if (!loaded)
        throw std::runtime_error("cannot load trusted root certificates: " + openssl_queue_text());
    return ctx;
}

struct HandshakeResult {
    Outcome outcome = Outcome::ok;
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
            const Outcome waited = limits.wait_ready(fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
            if (waited == Outcome::ok)
                continue;
            return {waited, waited == Outcome::timed_out ? "timed out" : ""};
        }
        const unsigned long code = ERR_peek_last_error();
        if (code != 0) {
            const int reason = ERR_GET_REASON(code);
            return {Outcome::failed, openssl_error_text(code), true, reason == SSL_R_CERTIFICATE_VERIFY_FAILED,
                    reason};
        }
        if (error == SSL_ERROR_SYSCALL && saved_errno != 0)
            return {Outcome::failed, std::strerror(saved_errno)};
        return {Outcome::failed, "EOF occurred in violation of protocol", true};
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
    UniqueFd fd;
    const StepResult connected = connect_tcp(host.toStdString(), port, is_ip_literal(host), limits, fd);
    if (connected.outcome == Outcome::stopped || limits.stopped())
        return info;
    if (connected.outcome == Outcome::timed_out)
        return timed_out();
    if (connected.outcome == Outcome::failed)
        return network_failure(connected.text);

    SslPtr ssl(SSL_new(ctx.get()));
    BIO* bio = ssl ? BIO_new(socket_bio_method()) : nullptr;
    if (!bio)
        return network_failure("cannot create TLS connection: " + openssl_queue_text());
    SocketBioState bio_state{fd.get(), false};
    BIO_set_data(bio, &bio_state);
    SSL_set_bio(ssl.get(), bio, bio);
    VerifyFindings findings;
    SSL_set_app_data(ssl.get(), &findings);
    if (!is_ip_literal(host))
        SSL_set_tlsext_host_name(ssl.get(), host.toStdString().c_str());

    const HandshakeResult shaken = handshake(ssl.get(), fd.get(), limits);
    if (shaken.outcome == Outcome::stopped || limits.stopped())
        return info;
    // A chain that did not verify is the finding even when the handshake failed after it, as it would have
    // ended there had the failure not been let through.
    if (!findings.empty() || shaken.verification) {
        if (const X509Ptr cert{SSL_get1_peer_certificate(ssl.get())}) {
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
    if (shaken.outcome == Outcome::timed_out)
        return timed_out();
    if (shaken.outcome == Outcome::failed) {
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

    const X509Ptr cert(SSL_get1_peer_certificate(ssl.get()));
    if (!cert)
        return info;
    info.expiry = certificate_expiry(cert.get());
    info.issuer = certificate_issuer(cert.get());
    info.fingerprint = certificate_fingerprint(cert.get());
    return info;
}

} // namespace orvane
