#include "app/modules/pagethrum/checker.h"

#include "app/core/text.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/log_capture.h"

#include <QDeadlineTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

namespace orvane {
namespace {

using std::chrono::milliseconds;
using clock = std::chrono::steady_clock;
using Kind = test::HostilePeer::Kind;

// Generous for a loaded two-core machine; the figures measured are printed beside each case.
constexpr milliseconds DEADLINE_SLACK{2000};
constexpr milliseconds STOP_TARGET{500};
constexpr milliseconds STOP_SLACK{500};
constexpr milliseconds STOP_AFTER{300};

struct HostileCase {
    const char* name;
    Kind kind;
    const char* status;
    const char* error;
    const char* http_code; // null for the dash placeholder, as title
    const char* title;
    // response_time is whole milliseconds (a response had arrived) rather than "timeout".
    bool response_arrived;
    // The peer holds the check until the deadline, so a stop comes before any result.
    bool holds;
};

const char* const TIMED_OUT = "Connection timed out";

const HostileCase CASES[] = {
    {"header_drip", Kind::header_drip, "Offline", TIMED_OUT, nullptr, nullptr, false, true},
    {"body_drip", Kind::body_drip, "Offline", TIMED_OUT, "200", nullptr, true, true},
    {"continue_drip", Kind::continue_drip, "Offline", TIMED_OUT, nullptr, nullptr, false, true},
    {"slow_redirects", Kind::slow_redirects, "Offline", TIMED_OUT, nullptr, nullptr, false, true},
    // What arrived before the reset is kept, the title included.
    {"reset_after_headers", Kind::reset_after_headers, "Online", "Connection reset while reading the body", "200",
     "Cut Short", true, false},
    {"handshake_drip", Kind::handshake_drip, "Offline", TIMED_OUT, nullptr, nullptr, false, true},
};

long long ms(clock::duration elapsed)
{
    return std::chrono::duration_cast<milliseconds>(elapsed).count();
}

bool is_number(const QString& text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

class HostilePeers : public ::testing::TestWithParam<HostileCase> {
protected:
    test::LogCapture log_;
};

TEST_P(HostilePeers, TheCheckEndsByItsDeadline)
{
    const HostileCase& c = GetParam();
    test::HostilePeer peer(c.kind);
    const QString url = peer.url();
    PagethrumCheckerThread worker(url);
    const auto started = clock::now();
    const WebCheckRecord record = worker.check_url(url);
    const auto elapsed = clock::now() - started;
    std::cout << "[ measured ] " << c.name << ": check ended after " << ms(elapsed) << " ms, " << peer.request_count()
              << " requests\n";

    EXPECT_LT(elapsed, PagethrumCheckerThread::CHECK_DEADLINE + DEADLINE_SLACK);
    EXPECT_EQ(record.url, url);
    EXPECT_EQ(record.status, QString::fromUtf8(c.status));
    EXPECT_EQ(record.error, QString::fromUtf8(c.error));
    EXPECT_EQ(record.http_code, c.http_code ? QString::fromUtf8(c.http_code) : DASH);
    EXPECT_EQ(record.title, c.title ? QString::fromUtf8(c.title) : DASH);
    if (c.response_arrived) {
        EXPECT_TRUE(is_number(record.response_time)) << record.response_time.toStdString();
    } else {
        EXPECT_EQ(record.response_time, QStringLiteral("timeout"));
    }
    if (c.holds) {
        EXPECT_TRUE(log_.contains("DEBUG HTTP request timed out for " + url.toStdString()));
    }
}

TEST_P(HostilePeers, StopEndsTheWorkerPromptly)
{
    const HostileCase& c = GetParam();
    test::HostilePeer peer(c.kind);
    PagethrumCheckerThread worker(peer.url());
    QSignalSpy results(&worker, &PagethrumCheckerThread::check_finished);
    QSignalSpy finished(&worker, &PagethrumCheckerThread::worker_finished);
    worker.start();
    std::this_thread::sleep_for(STOP_AFTER);

    const auto stopped = clock::now();
    worker.stop();
    const bool ended = worker.wait(QDeadlineTimer(10000));
    const auto elapsed = clock::now() - stopped;
    std::cout << "[ measured ] " << c.name << ": worker ended " << ms(elapsed) << " ms after Stop\n";

    ASSERT_TRUE(ended);
    EXPECT_LT(elapsed, STOP_TARGET + STOP_SLACK);
    EXPECT_EQ(finished.count(), 1);
    if (c.holds) {
        EXPECT_EQ(results.count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostilePeers, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

} // namespace
} // namespace orvane
