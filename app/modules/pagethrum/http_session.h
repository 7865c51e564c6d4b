#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

typedef void CURL;
typedef void CURLM;

namespace orvane {

// How a failed request is reported to the user. name_not_found: the host name did not resolve.
enum class HttpFailureKind { timeout, tls, connection, name_not_found, other, cancelled };

class HttpError final : public std::runtime_error {
public:
    HttpError(HttpFailureKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    HttpFailureKind kind() const { return kind_; }

private:
    HttpFailureKind kind_;
};

// The final response of one request, after redirects.
struct HttpResponse {
    long status_code = 0;
    QString reason;
    QString url;
    int redirect_count = 0;
    std::vector<std::pair<QString, QString>> headers;
    // When the final response's headers had all arrived.
    std::chrono::steady_clock::time_point headers_at;
    // GET of an HTML page only: the first bytes of the body with the content encoding undone.
    QByteArray body;
    // A failure after the final headers arrived, while the body was being read.
    std::optional<HttpError> body_error;

    // The header's value (names compared without regard to case; repeated headers joined by ", "), or null.
    QString header(const QString& name) const;
};

// Waits are bounded separately: establishing a connection (TLS included) and each wait for data.
struct HttpLimits {
    std::chrono::milliseconds connect{1500};
    std::chrono::milliseconds read{2000};
    // Off: the first answer is the response, a redirect included (the security checks grade what a host itself
    // says, and visit no other host).
    bool follow_redirects = true;
};

// One request attempt: a curl easy handle that HEAD and GET share, so the GET may reuse the HEAD's connection.
// Both requests follow redirects (http and https only, at most MAX_REDIRECTS). Failures throw HttpError; a
// request still running at `deadline` fails as a time-out, whatever the per-wait limits allow.
// Used by one thread; only close() may be called from another.
class HttpSession final {
public:
    static constexpr long MAX_REDIRECTS = 30;
    static constexpr qsizetype BODY_LIMIT = 10240;

    HttpSession(bool verify, HttpLimits limits,
                std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    HttpResponse head(const QString& url);
    // Reads the body only when the final response is text/html, and then at most BODY_LIMIT decoded bytes.
    HttpResponse get(const QString& url);

    // Safe from any thread: the transfer in flight aborts at its next progress callback, and later ones fail.
    void close();
    bool is_closed() const { return closed_.load(); }

    struct Transfer;

private:
    HttpResponse perform(const QString& url, bool head_only);

    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    HttpLimits limits_;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> closed_{false};
};

// The status code, reason and headers of the last response that header lines, as curl passes them, describe.
HttpResponse parse_response_head(const QByteArray& lines);

// The roots a request trusts: the test seam's file (tls_trust.h), else OpenSSL's defaults as SSL_CERT_FILE and
// SSL_CERT_DIR set them.
void apply_trusted_roots(CURL* easy);

// curl_global_init, once per process; called before any worker thread uses the HTTP client.
void ensure_http_client_ready();

} // namespace orvane
