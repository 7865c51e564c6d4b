#include "app/modules/pagethrum/http_session.h"

#include "app/modules/pagethrum/tls_failure.h"
#include "app/modules/pagethrum/tls_trust.h"

#include <curl/curl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace orvane {

namespace {

using clock = std::chrono::steady_clock;

// How often the transfer loop looks at the stop request, the read limit and the deadline while nothing happens.
constexpr int POLL_SLICE_MS = 50;

const char* const DEADLINE_TEXT = "Operation timed out: the check's deadline passed";

bool is_ows(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArray trimmed_line(const char* data, size_t length)
{
    QByteArray line(data, static_cast<qsizetype>(length));
    while (!line.isEmpty() && is_ows(line.back()))
        line.chop(1);
    return line;
}

HttpFailureKind classify(CURLcode code, const std::string& text)
{
    const QString lower = QString::fromStdString(text).toLower();
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailureKind::timeout;
    case CURLE_SSL_CONNECT_ERROR:
        // A reset during the handshake is the network's doing, not the TLS layer's.
        if (lower.contains(QLatin1String("connection reset")))
            return HttpFailureKind::connection;
        return HttpFailureKind::tls;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return HttpFailureKind::tls;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // A failed TLS read or write names OpenSSL's error code.
        return openssl_reason_in_text(lower) != 0 ? HttpFailureKind::tls : HttpFailureKind::connection;
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpFailureKind::name_not_found;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_GOT_NOTHING:
        return HttpFailureKind::connection;
    default:
        return HttpFailureKind::other;
    }
}

} // namespace

// The state of one transfer, shared with curl's callbacks.
struct HttpSession::Transfer {
    HttpSession* session = nullptr;
    bool head_only = false;
    long read_limit_ms = 2000;

    // The response whose headers are being read (each redirect starts a new one).
    long status_code = 0;
    QString reason;
    std::vector<std::pair<QString, QString>> headers;
    bool headers_complete = false;
    clock::time_point headers_at;

    QByteArray body;
    std::optional<bool> body_wanted;
    bool stopped_reading = false;

    // The read limit counts from the last sign of life once a request has gone out.
    bool request_sent = false;
    clock::time_point last_activity = clock::now();
    curl_off_t last_received = 0;

    void activity() { last_activity = clock::now(); }

    bool idle_too_long() const
    {
        return request_sent && clock::now() - last_activity >= std::chrono::milliseconds(read_limit_ms);
    }

    // The response just read will not be followed: a redirect needs a 3xx code and a Location header.
    bool final_headers_seen() const
    {
        if (!headers_complete || status_code < 200)
            return false;
        if (status_code < 300 || status_code >= 400)
            return true;
        for (const auto& [name, value] : headers) {
            if (name.compare(QLatin1String("Location"), Qt::CaseInsensitive) == 0 && !value.isEmpty())
                return false;
        }
        return true;
    }

    QString content_type() const
    {
        QString joined;
        for (const auto& [name, value] : headers) {
            if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
                joined += (joined.isEmpty() ? QString() : QStringLiteral(", ")) + value;
        }
        return joined;
    }

    // "HTTP/1.1 200 OK": version, code, then the reason, which is the rest trimmed and may be empty.
    void parse_status_line(const QByteArray& line)
    {
        qsizetype at = 0;
        const auto skip = [&](bool blanks) {
            while (at < line.size() && is_ows(line.at(at)) == blanks)
                ++at;
        };
        skip(false);
        skip(true);
        const qsizetype code_begin = at;
        skip(false);
        status_code = line.mid(code_begin, at - code_begin).toLong();
        reason = QString::fromLatin1(line.mid(at)).trimmed();
    }

    void on_header_line(const char* data, size_t length)
    {
        activity();
        const QByteArray line = trimmed_line(data, length);
        if (line.startsWith("HTTP/")) {
            parse_status_line(line);
            headers.clear();
            headers_complete = false;
            body.clear();
            body_wanted.reset();
            stopped_reading = false;
        } else if (line.isEmpty()) {
            headers_complete = true;
            headers_at = clock::now();
        } else if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            headers.back().second += QLatin1Char(' ') + QString::fromLatin1(line).trimmed();
        } else {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                headers.emplace_back(QString::fromLatin1(line.left(colon)).trimmed(),
                                     QString::fromLatin1(line.mid(colon + 1)).trimmed());
        }
    }

    // Returns false to end the transfer: the body is not wanted or enough of it has been read.
    bool on_body(const char* data, size_t length)
    {
        activity();
        if (!body_wanted)
            body_wanted = !head_only && content_type().toLower().contains(QLatin1String("text/html"));
        if (!*body_wanted) {
            stopped_reading = true;
            return false;
        }
        const qsizetype room = BODY_LIMIT - body.size();
        body.append(data, std::min<qsizetype>(room, static_cast<qsizetype>(length)));
        if (body.size() >= BODY_LIMIT) {
            stopped_reading = true;
            return false;
        }
        return true;
    }
};

namespace {

size_t header_callback(char* data, size_t size, size_t count, void* user)
{
    static_cast<HttpSession::Transfer*>(user)->on_header_line(data, size * count);
    return size * count;
}

size_t write_callback(char* data, size_t size, size_t count, void* user)
{
    return static_cast<HttpSession::Transfer*>(user)->on_body(data, size * count) ? size * count : 0;
}

int progress_callback(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t /*ultotal*/,
                      curl_off_t ulnow)
{
    auto* transfer = static_cast<HttpSession::Transfer*>(user);
    if (transfer->session->is_closed())
        return 1;
    if (dlnow + ulnow != transfer->last_received) {
        transfer->last_received = dlnow + ulnow;
        transfer->activity();
    }
    return 0;
}

// Called once a connection is ready and the request is about to go out.
int prereq_callback(void* user, char* /*primary_ip*/, char* /*local_ip*/, int /*primary_port*/,
                    int /*local_port*/)
{
    auto* transfer = static_cast<HttpSession::Transfer*>(user);
    transfer->request_sent = true;
    transfer->activity();
    return CURL_PREREQFUNC_OK;
}

std::once_flag curl_ready;

} // namespace

void apply_trusted_roots(CURL* easy)
{
    const QString ca_file = trusted_ca_file();
    if (!ca_file.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.toStdString().c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    } else {
        // The probe trusts OpenSSL's default roots, which SSL_CERT_FILE and SSL_CERT_DIR replace; libcurl would
        // ignore them, and the probe and the request would then disagree about the same certificate.
        const char* file = std::getenv(X509_get_default_cert_file_env());
        if (file && *file)
            curl_easy_setopt(easy, CURLOPT_CAINFO, file);
        const char* dir = std::getenv(X509_get_default_cert_dir_env());
        if (dir && *dir)
            curl_easy_setopt(easy, CURLOPT_CAPATH, dir);
    }
}

void ensure_http_client_ready()
{
    std::call_once(curl_ready, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("cannot initialise the HTTP client");
    });
}

QString HttpResponse::header(const QString& name) const
{
    QString joined;
    bool found = false;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        joined += (found ? QStringLiteral(", ") : QString()) + value;
        found = true;
    }
    return found ? (joined.isNull() ? QString(QLatin1String("")) : joined) : QString();
}

HttpResponse parse_response_head(const QByteArray& lines)
{
    HttpSession::Transfer transfer;
    for (qsizetype at = 0; at < lines.size();) {
        const qsizetype end = lines.indexOf('\n', at);
        const qsizetype next = end < 0 ? lines.size() : end + 1;
        transfer.on_header_line(lines.constData() + at, static_cast<size_t>(next - at));
        at = next;
    }
    HttpResponse response;
    response.status_code = transfer.status_code;
    response.reason = transfer.reason;
    response.headers = std::move(transfer.headers);
    return response;
}

HttpSession::HttpSession(bool verify, HttpLimits limits, clock::time_point deadline)
    : limits_(limits), deadline_(deadline)
{
    ensure_http_client_ready();
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (!multi_ || !easy_) {
        if (easy_)
            curl_easy_cleanup(easy_);
        if (multi_)
            curl_multi_cleanup(multi_);
        throw std::runtime_error("cannot create an HTTP session");
    }
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // HTTP/1.1 keeps the reason phrase the server sent.
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, limits_.follow_redirects ? 1L : 0L);
    // libcurl's own default is no limit at all.
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    apply_trusted_roots(easy_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, header_callback);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, write_callback);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, progress_callback);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, prereq_callback);
}

HttpSession::~HttpSession()
{
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
}

void HttpSession::close()
{
    closed_.store(true);
}

HttpResponse HttpSession::head(const QString& url)
{
    return perform(url, true);
}

HttpResponse HttpSession::get(const QString& url)
{
    return perform(url, false);
}

HttpResponse HttpSession::perform(const QString& url, bool head_only)
{
    if (is_closed())
        throw HttpError(HttpFailureKind::cancelled, "session closed");
    const auto time_left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - clock::now());
    if (time_left.count() <= 0)
        throw HttpError(HttpFailureKind::timeout, DEADLINE_TEXT);

    Transfer transfer;
    transfer.session = this;
    transfer.head_only = head_only;
    transfer.read_limit_ms = static_cast<long>(limits_.read.count());
    char error_text[CURL_ERROR_SIZE] = {};
    const std::string url_text = url.toStdString();
    curl_easy_setopt(easy_, CURLOPT_URL, url_text.c_str());
    if (head_only)
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    else
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text);
    // curl's own limit backs up the loop's look at the deadline (0 means none, as without a deadline).
    const long timeout_ms = deadline_ == clock::time_point::max() ? 0L : static_cast<long>(time_left.count());
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, timeout_ms);
    for (const CURLoption option :
         {CURLOPT_HEADERDATA, CURLOPT_WRITEDATA, CURLOPT_XFERINFODATA, CURLOPT_PREREQDATA})
        curl_easy_setopt(easy_, option, &transfer);

    // A private loop instead of curl_easy_perform, so that the read limit and a stop are noticed promptly.
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
        throw HttpError(HttpFailureKind::other, "cannot start the HTTP request");
    CURLcode result = CURLE_OK;
    bool done = false;
    bool read_timed_out = false;
    bool deadline_passed = false;
    while (!done) {
        int running_handles = 0;
        const CURLMcode multi_result = curl_multi_perform(multi_, &running_handles);
        if (multi_result != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            std::snprintf(error_text, sizeof(error_text), "%s", curl_multi_strerror(multi_result));
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || is_closed())
            break;
        if (transfer.idle_too_long()) {
            read_timed_out = true;
            break;
        }
        if (clock::now() >= deadline_) {
            deadline_passed = true;
            break;
        }
        curl_multi_poll(multi_, nullptr, 0, POLL_SLICE_MS, nullptr);
    }
    curl_multi_remove_handle(multi_, easy_);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, nullptr);

    if (is_closed() && (!done || result == CURLE_ABORTED_BY_CALLBACK))
        throw HttpError(HttpFailureKind::cancelled, "session closed");

    std::optional<HttpError> failure;
    if (deadline_passed) {
        failure.emplace(HttpFailureKind::timeout, DEADLINE_TEXT);
    } else if (read_timed_out) {
        failure.emplace(HttpFailureKind::timeout,
                        "Read timed out: no data for " + std::to_string(limits_.read.count()) + " milliseconds");
    } else if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && transfer.stopped_reading)) {
        const std::string text = error_text[0] ? std::string(error_text) : curl_easy_strerror(result);
        failure.emplace(classify(result, text), text);
    }
    // Before the final headers a failure loses the request; after them it only spoils the body.
    if (failure && !transfer.final_headers_seen())
        throw *failure;

    HttpResponse response;
    response.status_code = transfer.status_code;
    response.reason = transfer.reason;
    response.headers = std::move(transfer.headers);
    response.headers_at = transfer.headers_at;
    response.body = std::move(transfer.body);
    if (failure && !head_only)
        response.body_error = failure;
    char* effective_url = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective_url) == CURLE_OK && effective_url)
        response.url = QString::fromUtf8(effective_url);
    long redirects = 0;
    if (curl_easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK)
        response.redirect_count = static_cast<int>(redirects);
    return response;
}

} // namespace orvane
