#include "app/modules/bulwarx/http_audit.h"

#include "app/core/text.h"
#include "app/modules/bulwarx/http_grading.h"
#include "app/modules/pagethrum/http_session.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvane {

HttpAuditResult audit_http(const QString& address, int port, bool https, const std::atomic<bool>& running,
                           std::chrono::steady_clock::time_point deadline)
{
    HttpAuditResult result;
    const QString host = address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']') : address;
    const QString url = QStringLiteral("%1://%2:%3/").arg(https ? QStringLiteral("https") : QStringLiteral("http"), host).arg(port);
    HttpLimits limits;
    limits.follow_redirects = false;
    try {
        HttpSession session(false, limits, deadline);
        // A stop closes the session from a watcher: the request in flight ends within a poll slice.
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::thread watcher([&] {
            std::unique_lock lock(mutex);
            while (!done && running.load())
                finished.wait_for(lock, std::chrono::milliseconds(50));
            if (!done)
                session.close();
        });
        const auto stop_watching = [&] {
            {
                std::lock_guard lock(mutex);
                done = true;
            }
            finished.notify_all();
            watcher.join();
        };
        try {
            const HttpResponse response = session.get(url);
            stop_watching();
            result.speaks_http = true;
            result.completed = true;
            result.status = response.status_code;
            result.findings = grade_http_headers(response.status_code, response.headers, https, address, port, url,
                                                 timestamp_now());
        } catch (const HttpError& failure) {
            stop_watching();
            result.error = QString::fromUtf8(failure.what());
        }
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace orvane
