#include "tests/support/http_test_server.h"

#include "tests/support/tls_test_certs.h"

#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace orvane::test {

namespace {

constexpr std::size_t MAX_REQUEST_BYTES = 64 * 1024;

int servername_alert(SSL* /*ssl*/, int* alert, void* argument)
{
    *alert = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    return SSL_TLSEXT_ERR_ALERT_FATAL;
}

// Reads until the peer closes or a second passes, so closing does not reset the connection under unread data.
void drain(int fd)
{
    ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 1000) <= 0)
            return;
        if (::recv(fd, buffer, sizeof(buffer), 0) <= 0)
            return;
    }
}

// A request must start with an upper-case method and a blank; a TLS ClientHello does not.
bool looks_malformed(const std::string& data)
{
    for (std::size_t i = 0; i < data.size() && i < 8; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == ' ')
            return i == 0;
        if (!std::isupper(c))
            return true;
    }
    return false;
}

const std::string BAD_REQUEST = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

} // namespace

std::string TestHttpRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size()
            && std::equal(key.begin(), key.end(), name.begin(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return value;
    }
    return {};
}

std::string http_response(const TestHttpRequest& request, int code, const std::string& reason,
                          const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body)
{
    std::string out = "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n";
    bool has_length = false;
    for (const auto& [name, value] : headers) {
        out += name + ": " + value + "\r\n";
        has_length = has_length || name == "Content-Length";
    }
    if (!has_length)
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (request.method != "HEAD")
        out += body;
    return out;
}

std::string gzip(const std::string& bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

LoopbackServer::LoopbackServer(TestHttpHandler handler, const TestCertificate* certificate,
                               ServerBehaviour behaviour)
    : handler_(std::move(handler)), behaviour_(behaviour)
{
    if (certificate) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, certificate->cert());
        SSL_CTX_use_PrivateKey(ctx, certificate->key());
        if (behaviour == ServerBehaviour::reject_name || behaviour == ServerBehaviour::handshake_failure) {
            const intptr_t alert = behaviour == ServerBehaviour::reject_name ? SSL_AD_UNRECOGNIZED_NAME
                                                                             : SSL_AD_HANDSHAKE_FAILURE;
            SSL_CTX_set_tlsext_servername_callback(ctx, servername_alert);
            SSL_CTX_set_tlsext_servername_arg(ctx, reinterpret_cast<void*>(alert));
        }
        tls_context_ = std::shared_ptr<void>(ctx, [](void* p) { SSL_CTX_free(static_cast<SSL_CTX*>(p)); });
    }
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::LoopbackServer(ServerBehaviour behaviour, const TestCertificate* certificate)
    : LoopbackServer([](const TestHttpRequest& r) { return http_response(r, 200, "OK"); }, certificate, behaviour)
{
}

LoopbackServer::~LoopbackServer()
{
    wake_.wake();
    thread_.join();
    for (const int fd : held_)
        ::close(fd);
}

QString LoopbackServer::url(const std::string& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls_context_ ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(listener_.port())
        .arg(QString::fromStdString(path));
}

int LoopbackServer::request_count(const std::string& method) const
{
    std::lock_guard lock(counts_mutex_);
    const auto found = counts_.find(method);
    return found == counts_.end() ? 0 : found->second;
}

void LoopbackServer::serve()
{
    // A client that hangs up early must not kill the test process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    for (;;) {
        const auto accepted = listener_.accept_until_woken(wake_);
        if (!accepted)
            return;
        const int fd = *accepted;
        if (fd < 0)
            continue;
        ++connections_;
        if (behaviour_ == ServerBehaviour::silent) {
            held_.push_back(fd);
            continue;
        }
        if (handle(fd))
            held_.push_back(fd);
        else
            ::close(fd);
    }
}

std::string LoopbackServer::read_request(const std::function<long(char*, int)>& read_some, bool& malformed)
{
    std::string data;
    char buffer[4096];
    malformed = false;
    while (data.find("\r\n\r\n") == std::string::npos && data.size() < MAX_REQUEST_BYTES) {
        const long n = read_some(buffer, sizeof(buffer));
        if (n <= 0)
            return {};
        data.append(buffer, static_cast<std::size_t>(n));
        if (looks_malformed(data)) {
            malformed = true;
            return {};
        }
    }
    return data;
}

bool LoopbackServer::handle(int fd)
{
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));

    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, &SSL_free);
    if (tls_context_) {
        if (behaviour_ == ServerBehaviour::drop_during_handshake) {
            char hello[512];
            ::recv(fd, hello, sizeof(hello), 0);
            return false;
        }
        ssl.reset(SSL_new(static_cast<SSL_CTX*>(tls_context_.get())));
        SSL_set_fd(ssl.get(), fd);
        if (SSL_accept(ssl.get()) != 1)
            return false;
        if (behaviour_ == ServerBehaviour::silent_after_handshake) {
            // The connection is held (and closed) with its fd; the TLS state is not needed any more.
            ssl.reset();
            return true;
        }
    }

    bool malformed = false;
    const std::string raw = read_request(
        [&](char* buffer, int size) -> long {
            return ssl ? SSL_read(ssl.get(), buffer, size) : ::recv(fd, buffer, static_cast<size_t>(size), 0);
        },
        malformed);
    if (malformed && !ssl) {
        send_all(fd, BAD_REQUEST);
        drain(fd);
        return false;
    }
    if (raw.empty())
        return false;

    TestHttpRequest request;
    const std::size_t line_end = raw.find("\r\n");
    const std::string first_line = raw.substr(0, line_end);
    const std::size_t space = first_line.find(' ');
    request.method = first_line.substr(0, space);
    request.target = first_line.substr(space + 1, first_line.find(' ', space + 1) - space - 1);
    std::size_t at = line_end + 2;
    while (at < raw.size()) {
        const std::size_t end = raw.find("\r\n", at);
        if (end == std::string::npos || end == at)
            break;
        const std::string line = raw.substr(at, end - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t value_at = colon + 1;
            while (value_at < line.size() && line[value_at] == ' ')
                ++value_at;
            request.headers.emplace_back(line.substr(0, colon), line.substr(value_at));
        }
        at = end + 2;
    }
    const std::size_t body_at = raw.find("\r\n\r\n") + 4;
    request.body = raw.substr(std::min(body_at, raw.size()));
    const std::string length_text = request.header("Content-Length");
    const std::size_t length = std::min<std::size_t>(std::strtoul(length_text.c_str(), nullptr, 10), MAX_REQUEST_BYTES);
    char buffer[4096];
    while (request.body.size() < length) {
        const long n = ssl ? SSL_read(ssl.get(), buffer, sizeof(buffer)) : ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }

    const std::string response = handler_(request);
    {
        std::lock_guard lock(counts_mutex_);
        ++counts_[request.method];
    }
    if (ssl)
        SSL_write(ssl.get(), response.data(), static_cast<int>(response.size()));
    else
        send_all(fd, response);
    if (behaviour_ == ServerBehaviour::hold_open && !ssl)
        return true;
    if (ssl)
        SSL_shutdown(ssl.get());
    drain(fd);
    return false;
}

} // namespace orvane::test
