#include "app/modules/alerts/delivery_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// A sender that answers from a script of results (then "delivered") and keeps what it was asked to send; a
// recorder that keeps the log's lines.
struct Script {
    std::mutex mutex;
    std::deque<DeliveryResult> results;
    std::vector<OutgoingRequest> sent;
    std::vector<DeliveryRecord> records;

    DeliveryQueue::Sender sender()
    {
        return [this](const OutgoingRequest& request, std::chrono::milliseconds) {
            std::lock_guard lock(mutex);
            sent.push_back(request);
            if (results.empty())
                return DeliveryResult{true, false, QStringLiteral("delivered")};
            const DeliveryResult result = results.front();
            results.pop_front();
            return result;
        };
    }
    DeliveryQueue::Recorder recorder()
    {
        return [this](const DeliveryRecord& record) {
            std::lock_guard lock(mutex);
            records.push_back(record);
        };
    }
    std::vector<QString> outcomes()
    {
        std::lock_guard lock(mutex);
        std::vector<QString> texts;
        for (const DeliveryRecord& record : records)
            texts.push_back(record.outcome);
        return texts;
    }
};

Channel ntfy(qint64 id)
{
    Channel channel;
    channel.id = id;
    channel.kind = ChannelKind::ntfy;
    channel.name = QStringLiteral("phone %1").arg(id);
    channel.url = QStringLiteral("http://127.0.0.1:9");
    channel.options[QStringLiteral("topic")] = QStringLiteral("lab");
    return channel;
}

AlertMessage down(const QString& name)
{
    AlertMessage message;
    message.event = QStringLiteral("down");
    message.title = name + QStringLiteral(" is down");
    message.text = QStringLiteral("no answer");
    message.urgency = MonitorAlert::Urgency::critical;
    message.monitor_name = name;
    return message;
}

DeliverySettings quick(std::chrono::milliseconds batch_window = 0ms)
{
    DeliverySettings settings;
    settings.backoff = {1ms, 1ms};
    settings.batch_window = batch_window;
    return settings;
}

TEST(DeliveryQueueTest, AlertsWithinTheWindowGoOutAsOneMessagePerChannel)
{
    Script script;
    {
        DeliveryQueue queue(quick(200ms), script.recorder(), script.sender());
        for (const char* name : {"router", "nas", "printer"}) {
            queue.post(ntfy(1), {}, down(QString::fromLatin1(name)));
            queue.post(ntfy(2), {}, down(QString::fromLatin1(name)));
        }
        ASSERT_TRUE(queue.wait_idle(10s));
    }
    ASSERT_EQ(script.sent.size(), 2u);
    ASSERT_EQ(script.records.size(), 2u);
    for (const DeliveryRecord& record : script.records) {
        EXPECT_EQ(record.title, "3 monitors down: router, nas, printer");
        EXPECT_EQ(record.outcome, "ntfy: delivered");
    }
    EXPECT_NE(script.sent[0].body.indexOf("router is down: no answer\\nnas is down: no answer\\nprinter is down"), -1)
        << script.sent[0].body.toStdString();
}

TEST(DeliveryQueueTest, ATryThatMayGoBetterIsRepeatedThreeTimesAtMost)
{
    struct Case {
        std::vector<DeliveryResult> results;
        std::vector<QString> outcomes;
    };
    const DeliveryResult busy{false, true, QStringLiteral("HTTP 503")};
    const DeliveryResult denied{false, false, QStringLiteral("HTTP 401")};
    const Case cases[] = {
        {{busy}, {QStringLiteral("ntfy: HTTP 503 (try 1 of 3; again in 0.001 s)"), QStringLiteral("ntfy: delivered")}},
        {{busy, busy, busy},
            {QStringLiteral("ntfy: HTTP 503 (try 1 of 3; again in 0.001 s)"),
                QStringLiteral("ntfy: HTTP 503 (try 2 of 3; again in 0.001 s)"),
                QStringLiteral("ntfy: HTTP 503 (gave up after 3 tries)")}},
        {{denied}, {QStringLiteral("ntfy: HTTP 401")}},
    };
    for (const Case& c : cases) {
        Script script;
        script.results.assign(c.results.begin(), c.results.end());
        DeliveryQueue queue(quick(), script.recorder(), script.sender());
        queue.post(ntfy(1), {}, down(QStringLiteral("router")));
        ASSERT_TRUE(queue.wait_idle(10s));
        EXPECT_EQ(script.outcomes(), c.outcomes);
        // A retry is the same request: a server that keeps a transaction id sees one message.
        for (const OutgoingRequest& request : script.sent)
            EXPECT_EQ(request.url, script.sent.front().url);
    }
}

TEST(DeliveryQueueTest, StoppingSendsWhatWasGatheredAndTheDesktopIsLeftToTheWindow)
{
    Script script;
    {
        DeliveryQueue queue(quick(1h), script.recorder(), script.sender());
        queue.post(ntfy(1), {}, down(QStringLiteral("router")));
        Channel desktop;
        desktop.id = 2;
        desktop.kind = ChannelKind::desktop;
        queue.post(desktop, {}, down(QStringLiteral("router")));
    }
    ASSERT_EQ(script.records.size(), 1u);
    EXPECT_EQ(script.records[0].channel_id, 1);
    EXPECT_EQ(script.records[0].title, "router is down");
}

// Servers that hang cannot hold closing up: the last tries share the closing limit, and what finds it spent is
// logged as not sent.
TEST(DeliveryQueueTest, ClosingSpendsNoMoreThanItsLimitOnHangingServers)
{
    Script script;
    std::vector<std::chrono::milliseconds> limits;
    DeliverySettings settings = quick(1h);
    settings.closing_limit = 150ms;
    {
        DeliveryQueue queue(settings, script.recorder(), [&](const OutgoingRequest&, std::chrono::milliseconds limit) {
            limits.push_back(limit);
            std::this_thread::sleep_for(limit); // a server that never answers
            return DeliveryResult{false, true, QStringLiteral("no answer within the limit")};
        });
        for (qint64 id : {1, 2, 3})
            queue.post(ntfy(id), {}, down(QStringLiteral("router")));
    }
    ASSERT_FALSE(limits.empty());
    std::chrono::milliseconds spent{0};
    for (const auto limit : limits)
        spent += limit;
    EXPECT_LE(spent, 150ms);
    ASSERT_EQ(script.records.size(), 3u) << "one last line per channel";
    EXPECT_EQ(script.records.back().outcome, "ntfy: not sent: the program closed first");
    for (const DeliveryRecord& record : script.records)
        EXPECT_TRUE(record.final);
}

} // namespace
} // namespace orvane
