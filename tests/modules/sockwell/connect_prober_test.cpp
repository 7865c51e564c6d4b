#include "app/modules/sockwell/connect_prober.h"

#include "tests/support/tcp_listeners.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace orvane {
namespace {

using Outcome = PortProbe::Outcome;
using namespace std::chrono_literals;

// The probes' ends as the prober reports them, on its own thread.
class Ends final {
public:
    ConnectProber::Done done(int key)
    {
        return [this, key](PortProbe probe) {
            const std::lock_guard lock(mutex_);
            ended_[key] = {probe, clock_.elapsed()};
            changed_.notify_all();
        };
    }
    bool wait(std::size_t count, int timeout_ms = 5000)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return ended_.size() >= count; });
    }
    PortProbe probe(int key)
    {
        const std::lock_guard lock(mutex_);
        return ended_.at(key).first;
    }
    qint64 ended_after_ms(int key)
    {
        const std::lock_guard lock(mutex_);
        return ended_.at(key).second;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, std::pair<PortProbe, qint64>> ended_;
    QElapsedTimer clock_ = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
};

std::shared_ptr<std::atomic<bool>> running()
{
    return std::make_shared<std::atomic<bool>>(true);
}

TEST(ConnectProber, EachConnectEndsByItsOwnAnswerOrLimit)
{
    test::TcpListener open(test::TcpListener::Mode::listen);
    test::TcpListener silent(test::TcpListener::Mode::full_backlog);
    ASSERT_TRUE(open.valid() && silent.valid());
    ConnectProber prober(300ms);
    Ends ends;
    struct Case {
        QString ip;
        int port;
        Outcome expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("127.0.0.1"), open.port(), Outcome::open},
        {QStringLiteral("127.0.0.1"), test::closed_port(), Outcome::closed},
        {QStringLiteral("127.0.0.1"), silent.port(), Outcome::closed},
        {QStringLiteral("localhost"), open.port(), Outcome::failed},
    };
    // The silent one goes first, and holds up nothing.
    prober.start(cases[2].ip, cases[2].port, running(), ends.done(2));
    for (int i : {0, 1, 3})
        prober.start(cases[static_cast<std::size_t>(i)].ip, cases[static_cast<std::size_t>(i)].port, running(),
                     ends.done(i));
    ASSERT_TRUE(ends.wait(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const PortProbe probe = ends.probe(static_cast<int>(i));
        EXPECT_EQ(probe.port, cases[i].port);
        EXPECT_EQ(probe.outcome, cases[i].expected);
    }
    EXPECT_GT(ends.probe(0).response_time, 0.0);
    EXPECT_LT(ends.ended_after_ms(0), ends.ended_after_ms(2));
    EXPECT_GE(ends.ended_after_ms(2), 290) << "the silent one ends at its limit";
    EXPECT_EQ(ends.probe(3).failure, "not an IPv4 address");
}

TEST(ConnectProber, AClearedFlagOrTheProbersEndCancelsWhatIsInFlight)
{
    test::TcpListener silent(test::TcpListener::Mode::full_backlog);
    ASSERT_TRUE(silent.valid());
    Ends ends;
    auto prober = std::make_unique<ConnectProber>(10s);
    const auto flag = running();
    prober->start(QStringLiteral("127.0.0.1"), silent.port(), flag, ends.done(0));
    prober->start(QStringLiteral("127.0.0.1"), silent.port(), running(), ends.done(1));
    QThread::msleep(50);
    flag->store(false);
    ASSERT_TRUE(ends.wait(1, 1000));
    EXPECT_EQ(ends.probe(0).outcome, Outcome::cancelled);
    prober.reset();
    ASSERT_TRUE(ends.wait(2, 0)) << "ended before the prober is gone";
    EXPECT_EQ(ends.probe(1).outcome, Outcome::cancelled);
}

TEST(ConnectProber, RunsAsManyConnectsAtOnceAsTheOpenFileLimitAllows)
{
    EXPECT_GE(ConnectProber::capacity(), 384) << "the limit of open files is raised to what the process may have";
    // Three listeners, so that no accept queue (128 each) overflows.
    test::TcpListener open[3] = {test::TcpListener(test::TcpListener::Mode::accept_and_close),
                                 test::TcpListener(test::TcpListener::Mode::accept_and_close),
                                 test::TcpListener(test::TcpListener::Mode::accept_and_close)};
    ConnectProber prober;
    Ends ends;
    constexpr int COUNT = 300;
    for (int i = 0; i < COUNT; ++i)
        prober.start(QStringLiteral("127.0.0.1"), open[i % 3].port(), running(), ends.done(i));
    ASSERT_TRUE(ends.wait(COUNT));
    for (int i = 0; i < COUNT; ++i)
        EXPECT_EQ(ends.probe(i).outcome, Outcome::open) << i;
}

} // namespace
} // namespace orvane
