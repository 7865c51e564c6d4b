#include "app/modules/pagethrum/checker.h"

#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/pagethrum/html_title.h"
#include "app/modules/pagethrum/tls_failure.h"
#include "app/modules/pagethrum/tls_probe.h"
#include "app/modules/pagethrum/url_parts.h"

#include <exception>
#include <functional>
#include <utility>

namespace orvane {

namespace {

using clock = std::chrono::steady_clock;

const QString STATUS_ONLINE = QStringLiteral("Online");
const QString STATUS_REDIRECT_WARNING = QStringLiteral("Redirect Warning");
const QString STATUS_TLS_WARNING = QStringLiteral("TLS Warning");
const QString STATUS_PROTOCOL_MISMATCH = QStringLiteral("Protocol Mismatch");
const QString STATUS_SNI_ERROR = QStringLiteral("TLS/SNI Error");
const QString STATUS_OFFLINE = QStringLiteral("Offline");
const QString HANDSHAKE_FAILED = QStringLiteral("SSL Handshake Failed");
const QString TIMED_OUT = QStringLiteral("timeout");

// Whole milliseconds since the check began, as the record writes them.
QString elapsed_ms(clock::time_point start_time)
{
    return QString::number(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start_time).count());
}

// URLs reach the log without their credentials, as they are shown everywhere else.
std::string loggable(const QString& url)
{
    return strip_url_credentials(url).toStdString();
}

// What went wrong after the response's headers had arrived, in the user's words.
QString body_failure_text(const HttpError& failure)
{
    const QString text = QString::fromUtf8(failure.what());
    switch (failure.kind()) {
    case HttpFailureKind::connection:
        return QStringLiteral("Connection reset while reading the body");
    case HttpFailureKind::tls:
        return QStringLiteral("SSL Error while reading the body: ") + text;
    default:
        return QStringLiteral("Error while reading the body: ") + text;
    }
}

// Closes the attempt's session however check_url is left.
class SessionCloser final {
public:
    explicit SessionCloser(std::function<void()> close) : close_(std::move(close)) {}
    ~SessionCloser() { close_(); }
    SessionCloser(const SessionCloser&) = delete;
    SessionCloser& operator=(const SessionCloser&) = delete;

private:
    std::function<void()> close_;
};

} // namespace

PagethrumCheckerThread::PagethrumCheckerThread(const QString& url, bool allow_insecure, QObject* parent)
    : QThread(parent), url(url), allow_insecure(allow_insecure)
{
    qRegisterMetaType<orvane::WebCheckRecord>();
    ensure_http_client_ready();
}

PagethrumCheckerThread::~PagethrumCheckerThread()
{
    if (isRunning()) {
        stop();
        wait();
    }
}

void PagethrumCheckerThread::stop()
{
    _is_running.store(false);
    LOG_INFO("Cancellation requested for Pagethrum check on {}", loggable(url));
    // Only flags the session: its handle is freed by the worker thread that uses it.
    std::lock_guard lock(session_mutex);
    if (session)
        session->close();
}

void PagethrumCheckerThread::run()
{
    if (_is_running.load()) {
        try {
            Q_EMIT progress_update(QStringLiteral("Checking %1...").arg(strip_url_credentials(url)));
            const WebCheckRecord record = check_url(url);
            if (_is_running.load())
                Q_EMIT check_finished(record);
            else
                LOG_INFO("Worker for {} cancelled, discarding result.", loggable(url));
        } catch (const std::exception& e) {
            LOG_ERROR("Pagethrum error on {}: {}", loggable(url), e.what());
            if (_is_running.load())
                Q_EMIT check_finished(error_record(url, QString::fromUtf8(e.what())));
        } catch (...) {
            LOG_ERROR("Pagethrum error on {}: {}", loggable(url), "unknown failure");
            if (_is_running.load())
                Q_EMIT check_finished(error_record(url, QStringLiteral("unknown failure")));
        }
    }
    LOG_INFO("Worker for {} finished.", loggable(url));
    Q_EMIT worker_finished();
}

WebCheckRecord PagethrumCheckerThread::error_record(const QString& url, const QString& error)
{
    WebCheckRecord record;
    record.url = strip_url_credentials(url);
    record.status = QStringLiteral("Error");
    record.error = error;
    record.last_checked = timestamp_now();
    record.response_time = DASH;
    record.redirect_count = DASH;
    record.scheme = DASH;
    record.host = DASH;
    record.port = DASH;
    record.ssl_enabled = DASH;
    return record;
}

WebCheckRecord PagethrumCheckerThread::check_url(const QString& url)
{
    const UrlParts parts = split_url(url);
    const clock::time_point start_time = clock::now();
    deadline = start_time + CHECK_DEADLINE;

    WebCheckRecord record;
    record.url = strip_url_credentials(url);
    record.last_checked = timestamp_now();
    record.scheme = parts.scheme;
    record.host = parts.host;
    record.port = QString::number(parts.effective_port());
    const bool https = parts.scheme == QLatin1String("https");
    record.ssl_enabled = https ? QStringLiteral("True") : QStringLiteral("False");

    if (https) {
        const TlsProbeInfo probe = get_ssl_info(parts.host, parts.effective_port());
        record.ssl_expiry = probe.expiry;
        record.ssl_issuer = probe.issuer;
        record.ssl_fingerprint = probe.fingerprint;
        if (probe.error) {
            record.error = *probe.error;
            if (probe.protocol_mismatch) {
                record.status = STATUS_PROTOCOL_MISMATCH;
                record.ssl_enabled = QStringLiteral("False");
            } else if (probe.sni_error) {
                record.status = STATUS_SNI_ERROR;
                record.ssl_enabled = QStringLiteral("Unknown");
            }
        }
    }
    if (!_is_running.load())
        return record;
    const bool probe_finding = record.error != DASH;

    const SessionCloser closer([this] { close_session(); });
    try {
        const std::optional<HttpResponse> response = perform_http_request(url, true);
        if (!_is_running.load() || !response)
            return record;
        parse_http_response(*response, record, start_time);
        if ((record.status == STATUS_ONLINE || record.status == STATUS_REDIRECT_WARNING) && probe_finding)
            record.status = STATUS_TLS_WARNING;
    } catch (const HttpError& failure) {
        if (failure.kind() != HttpFailureKind::cancelled)
            classify_failure(failure, record, url, start_time);
    } catch (const std::exception& e) {
        classify_failure(HttpError(HttpFailureKind::other, e.what()), record, url, start_time);
    }
    return record;
}

void PagethrumCheckerThread::classify_failure(const HttpError& failure, WebCheckRecord& record, const QString& url,
                                              clock::time_point start_time, bool may_retry)
{
    const QString text = QString::fromUtf8(failure.what());
    // A response that arrived keeps the time it took to arrive (its body may still time out); otherwise a failure
    // took as long as it took, and only a time-out reads "timeout".
    const bool answered = record.http_code != DASH;
    if (!answered)
        record.response_time = elapsed_ms(start_time);
    switch (failure.kind()) {
    case HttpFailureKind::timeout:
        LOG_DEBUG("HTTP request timed out for {}", loggable(url));
        record.status = STATUS_OFFLINE;
        record.error = QStringLiteral("Connection timed out");
        if (!answered)
            record.response_time = TIMED_OUT;
        return;
    case HttpFailureKind::tls: {
        const QString lower = text.toLower();
        LOG_DEBUG("SSL verification failed for {}: {}", loggable(url), lower.toStdString());
        const TlsFailureKind kind = classify_tls_failure(lower, openssl_reason_in_text(text));
        const bool replace_error
            = record.error == DASH || record.error.contains(QLatin1String("SSL Verification Failed"));
        if (kind == TlsFailureKind::protocol_mismatch || record.status == STATUS_PROTOCOL_MISMATCH) {
            record.status = STATUS_PROTOCOL_MISMATCH;
            record.ssl_enabled = QStringLiteral("False");
            record.response_time = HANDSHAKE_FAILED;
            if (replace_error)
                record.error = protocol_mismatch_message(record.host, record.port);
        } else if (kind == TlsFailureKind::server_name || record.status == STATUS_SNI_ERROR) {
            record.status = STATUS_SNI_ERROR;
            record.ssl_enabled = QStringLiteral("Unknown");
            record.response_time = HANDSHAKE_FAILED;
            if (replace_error)
                record.error = server_name_message();
        } else {
            record.status = STATUS_TLS_WARNING;
            if (record.error == DASH)
                record.error = QStringLiteral("SSL Verification Failed");
            if (allow_insecure && may_retry)
                insecure_retry(record, url, start_time);
        }
        return;
    }
    case HttpFailureKind::connection:
        LOG_DEBUG("Connection refused for {}", loggable(url));
        record.status = STATUS_OFFLINE;
        record.error = QStringLiteral("Connection refused or host unreachable");
        return;
    case HttpFailureKind::name_not_found:
        LOG_DEBUG("Host name not found for {}: {}", loggable(url), text.toStdString());
        record.status = STATUS_OFFLINE;
        record.error = QStringLiteral("Host name not found");
        return;
    case HttpFailureKind::other:
    case HttpFailureKind::cancelled:
        LOG_DEBUG("Unexpected error for {}: {}", loggable(url), text.toStdString());
        record.status = QStringLiteral("Error");
        record.error = text;
        return;
    }
}

void PagethrumCheckerThread::insecure_retry(WebCheckRecord& record, const QString& url, clock::time_point start_time)
{
    LOG_INFO("Retrying {} with verify=False", loggable(url));
    try {
        const std::optional<HttpResponse> response = perform_http_request(url, false);
        if (!_is_running.load() || !response)
            return;
        parse_http_response(*response, record, start_time);
        record.status = STATUS_TLS_WARNING;
    } catch (const HttpError& failure) {
        if (failure.kind() == HttpFailureKind::cancelled)
            return;
        LOG_DEBUG("Insecure retry failed for {}: {}", loggable(url), failure.what());
        retry_failed(failure, record, url, start_time);
    } catch (const std::exception& e) {
        LOG_DEBUG("Insecure retry failed for {}: {}", loggable(url), e.what());
        retry_failed(HttpError(HttpFailureKind::other, e.what()), record, url, start_time);
    }
}

void PagethrumCheckerThread::retry_failed(const HttpError& failure, WebCheckRecord& record, const QString& url,
                                          clock::time_point start_time)
{
    // The certificate was accepted on the retry, so what failed there is the diagnosis; the certificate's own
    // finding stays beside it.
    const QString certificate = record.error;
    const QString status = record.status;
    classify_failure(failure, record, url, start_time, false);
    if (record.error == certificate) {
        record.status = status;
        return;
    }
    record.error += QStringLiteral(" (after the certificate was accepted unverified: %1)").arg(certificate);
}

std::optional<HttpResponse> PagethrumCheckerThread::perform_http_request(const QString& url, bool verify,
                                                                         HttpLimits timeout)
{
    close_session();
    auto attempt = std::make_shared<HttpSession>(verify, timeout, deadline);
    {
        std::lock_guard lock(session_mutex);
        session = attempt;
        // A stop that came before the session was stored must still reach it.
        if (!_is_running.load())
            attempt->close();
    }
    HttpResponse head = attempt->head(url);
    if (!_is_running.load())
        return std::nullopt;
    if (head.status_code == 405 || head.status_code < 400)
        return attempt->get(url);
    return head;
}

void PagethrumCheckerThread::parse_http_response(const HttpResponse& response, WebCheckRecord& record,
                                                 clock::time_point start_time)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(response.headers_at - start_time);
    record.response_time = QString::number(elapsed.count());
    record.http_code = QString::number(response.status_code);
    record.reason = response.reason;
    record.final_url = strip_url_credentials(response.url);
    record.redirect_count = QString::number(response.redirect_count);
    const QString server = response.header(QStringLiteral("Server"));
    record.server = server.isNull() ? DASH : server;
    const QString content_type = response.header(QStringLiteral("Content-Type"));
    record.content_type = content_type.isNull() ? DASH : content_type;
    if (response.status_code < 300)
        record.status = STATUS_ONLINE;
    else if (response.status_code < 400)
        record.status = STATUS_REDIRECT_WARNING;
    else
        record.status = QStringLiteral("Error ") + record.http_code;

    if (!record.content_type.toLower().contains(QLatin1String("text/html")))
        return;
    if (response.body_error) {
        // A time-out, the check's deadline included, is the time-out of the whole request.
        if (response.body_error->kind() == HttpFailureKind::timeout)
            throw *response.body_error;
        // The response did arrive: its status stands, and the error says what broke off.
        LOG_DEBUG("Reading the body failed for {}: {}", record.url.toStdString(), response.body_error->what());
        const QString failure = body_failure_text(*response.body_error);
        record.error = record.error == DASH ? failure : record.error + QStringLiteral("\n\n") + failure;
    }
    if (response.body.isEmpty())
        return;
    record.title = extract_title(response.body);
}

TlsProbeInfo PagethrumCheckerThread::get_ssl_info(const QString& host, int port)
{
    return probe_tls(host, port, _is_running, deadline);
}

void PagethrumCheckerThread::close_session()
{
    std::shared_ptr<HttpSession> closing;
    {
        std::lock_guard lock(session_mutex);
        closing = std::move(session);
        session.reset();
    }
    // The curl handle is freed here, on the worker's thread, outside the lock.
}

} // namespace orvane
