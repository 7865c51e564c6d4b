#pragma once

#include "tests/support/loopback_socket.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::test {

class TestCertificate;

struct TestHttpRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // as far as Content-Length announced it

    // The header's value (name compared without regard to case), or empty.
    std::string header(const std::string& name) const;
};

// Returns the raw bytes to send back: status line, headers, blank line and body.
using TestHttpHandler = std::function<std::string(const TestHttpRequest&)>;

// A response with Content-Length and "Connection: close"; the body is left out for HEAD.
std::string http_response(const TestHttpRequest& request, int code, const std::string& reason,
                          const std::vector<std::pair<std::string, std::string>>& headers = {},
                          const std::string& body = {});

// The bytes gzip-compressed (Content-Encoding: gzip).
std::string gzip(const std::string& bytes);

// What a server does with each connection.
enum class ServerBehaviour {
    respond,                   // serve HTTP (over TLS when a certificate is given)
    silent,                    // accept, then never send a byte
    reject_name,               // TLS: answer the ClientHello with an unrecognized_name alert
    handshake_failure,         // TLS: answer the ClientHello with a handshake_failure alert
    drop_during_handshake,     // TLS: read the ClientHello, then close
    hold_open,                 // serve HTTP, then keep the connection open without sending more
    silent_after_handshake,    // TLS: complete the handshake, then never send a byte
};

// An HTTP or HTTPS server on 127.0.0.1 with a free port, serving connections one at a time on its own thread
// until it is destroyed. Malformed requests (a TLS ClientHello on the plain port) get a 400 answer.
class LoopbackServer final {
public:
    explicit LoopbackServer(TestHttpHandler handler, const TestCertificate* certificate = nullptr,
                            ServerBehaviour behaviour = ServerBehaviour::respond);
    explicit LoopbackServer(ServerBehaviour behaviour, const TestCertificate* certificate = nullptr);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return listener_.port(); }
    // "http://127.0.0.1:PORT" + path, or https when the server speaks TLS.
    QString url(const std::string& path = "/") const;
    // How many requests with this method were answered so far.
    int request_count(const std::string& method) const;
    int connection_count() const { return connections_.load(); }

private:
    void serve();
    // Returns true when the connection is to be kept open.
    bool handle(int fd);
    std::string read_request(const std::function<long(char*, int)>& read_some, bool& malformed);

    TestHttpHandler handler_;
    ServerBehaviour behaviour_;
    std::shared_ptr<void> tls_context_;
    LoopbackListener listener_{true};
    WakePipe wake_;
    std::vector<int> held_;
    std::atomic<int> connections_{0};
    mutable std::mutex counts_mutex_;
    std::map<std::string, int> counts_;
    std::thread thread_;
};

} // namespace orvane::test
