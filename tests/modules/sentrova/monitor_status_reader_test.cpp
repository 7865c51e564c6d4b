#include "app/modules/sentrova/monitor_status_reader.h"

#include "tests/support/inventory_fixture.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>

namespace orvane {
namespace {

constexpr qint64 NOW_MS = 1'800'000'000'000;

TEST(MonitorStatusReader, ReadsOnItsOwnThreadAndServesRequestsMadeDuringAReadByOneMoreRead)
{
    test::TempInventory inventory;
    Monitor monitor;
    monitor.name = QStringLiteral("loopback");
    monitor.target = QStringLiteral("127.0.0.1");
    monitor.id = MonitorStore().add_monitor(monitor);

    MonitorStatusReader reader(engine());
    std::vector<quint64> tags;
    QObject::connect(&reader, &MonitorStatusReader::statuses_read,
        [&](const std::vector<MonitorStatus>& statuses, quint64 tag) {
            EXPECT_EQ(QThread::currentThread(), reader.thread());
            ASSERT_EQ(statuses.size(), 1u);
            EXPECT_EQ(statuses.front().monitor.id, monitor.id);
            tags.push_back(tag);
        });
    reader.request(NOW_MS, 1);
    reader.request(NOW_MS, 2);
    reader.request(NOW_MS, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tags.size() >= 2 && !reader.busy(); }));
    QTest::qWait(50);
    EXPECT_EQ(tags, (std::vector<quint64>{1, 3}));
}

TEST(MonitorStatusReader, AFileThatCannotBeReadIsReportedAndTriedAgain)
{
    test::TempBaseDir dir;
    const std::filesystem::path path = dir.path() / "orvane.db";
    std::ofstream(path) << std::string(4096, 'x');

    MonitorStatusReader reader{Engine(path)};
    QSignalSpy failures(&reader, &MonitorStatusReader::read_failed);
    reader.request(NOW_MS);
    ASSERT_TRUE(failures.wait(5000));
    reader.request(NOW_MS);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() == 2; }));
    EXPECT_FALSE(failures.first().at(0).toString().isEmpty());
}

} // namespace
} // namespace orvane
