#pragma once

#include "app/modules/pagethrum/http_session.h"
#include "app/modules/pagethrum/tls_probe_info.h"
#include "app/modules/pagethrum/web_check_record.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane {

// Checks one web service in the background: the TLS certificate probe for https, then HEAD (and GET) following
// redirects, sorted into one WebCheckRecord. Created for one check and not reused.
class PagethrumCheckerThread final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagethrumCheckerThread)
public:
    // Probe, HEAD and GET together, redirects and the unverified retry included, end by this much after the start.
    static constexpr std::chrono::seconds CHECK_DEADLINE{10};

    explicit PagethrumCheckerThread(const QString& url, bool allow_insecure = false, QObject* parent = nullptr);
    ~PagethrumCheckerThread() override;

    // GUI thread: clears the running flag and aborts the request in flight; returns at once.
    void stop();
    bool is_running() const { return _is_running.load(); }

    // One check within CHECK_DEADLINE; network, TLS and HTTP failures end up in the record, never as exceptions.
    // The record carries the URL without its credentials.
    WebCheckRecord check_url(const QString& url);
    // HEAD, then GET unless the HEAD was answered with 400 or more other than 405. None when stopped.
    std::optional<HttpResponse> perform_http_request(const QString& url, bool verify, HttpLimits timeout = {});
    // Copies the response into the record. A failure while the title's body was read is noted in `error` beside the
    // response's status, except a time-out, which is thrown as HttpError.
    void parse_http_response(const HttpResponse& response, WebCheckRecord& record,
                             std::chrono::steady_clock::time_point start_time);
    TlsProbeInfo get_ssl_info(const QString& host, int port);

    // The record reported when the check fails outside its own failure handling.
    static WebCheckRecord error_record(const QString& url, const QString& error);

Q_SIGNALS:
    void check_finished(const orvane::WebCheckRecord& record);
    void progress_update(const QString& text);
    void worker_finished();

protected:
    void run() override;

private:
    // may_retry: a certificate failure may lead to the unverified retry (never from the retry itself).
    void classify_failure(const HttpError& failure, WebCheckRecord& record, const QString& url,
                          std::chrono::steady_clock::time_point start_time, bool may_retry = true);
    void insecure_retry(WebCheckRecord& record, const QString& url, std::chrono::steady_clock::time_point start_time);
    void retry_failed(const HttpError& failure, WebCheckRecord& record, const QString& url,
                      std::chrono::steady_clock::time_point start_time);
    void close_session();

    const QString url;
    const bool allow_insecure;
    std::atomic<bool> _is_running{true};
    // Set when check_url begins; the probe and every request attempt end by it.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Replaced, closed and forgotten under session_mutex: stop() closes it from the GUI thread.
    std::mutex session_mutex;
    std::shared_ptr<HttpSession> session;
};

} // namespace orvane
