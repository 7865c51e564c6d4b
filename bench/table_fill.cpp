// Filling a results table from a burst of rows: a /22 sweep's 1,019 live hosts, then their MACs, arrive the way the
// worker sends them (queued signals from another thread, all at once after the pings), on the Echolark page at the
// window's smallest size. Measures the largest gap between the ticks of a 2 ms timer on the main thread (how long
// the window could not answer) and the time until the last row was in and the sweep ended. Target: no gap over
// 50 ms. "sliced" is the page as it is (its table fill); "one by one" adds each row as its signal arrives, as the
// page did before.
//   bench_table_fill [--rows N] [--runs N]   (offscreen unless QT_QPA_PLATFORM says otherwise)
//
// Measured on the 2-core shared development machine (Release, a test run beside it), 1,019 rows, median of 5 runs:
//   fill         order      largest gap (ms)    filled (ms)
//   sliced       arrival                28.3           22.6
//   sliced       sorted                 34.4           30.0
//   one by one   arrival                83.8          122.0
//   one by one   sorted               3663.5         3673.0

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/paths.h"
#include "app/gui/echolark/page.h"
#include "app/gui/widgets/table_fill.h"
#include "app/modules/echolark/host_record.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Stands in for the sweep's worker: sends every host, then every MAC, then the end, from its own thread.
class BurstSender final : public QObject {
    Q_OBJECT
public:
    explicit BurstSender(int rows) : rows_(rows) {}

    void send()
    {
        for (int i = 0; i < rows_; ++i)
            Q_EMIT host_found(host(i));
        for (int i = 0; i < rows_; ++i)
            Q_EMIT mac_resolved(address(i), mac(i), QStringLiteral("Raspberry Pi Foundation"));
        Q_EMIT scan_finished();
    }

Q_SIGNALS:
    void host_found(const orvane::HostRecord& record);
    void mac_resolved(const QString& ip, const QString& mac, const QString& vendor);
    void scan_finished();

private:
    // Addresses of a /22 as a sweep lists them (no traffic is sent: the rows are made up here).
    static QString address(int i) { return QStringLiteral("10.20.%1.%2").arg(i / 254).arg(i % 254 + 1); }
    static QString mac(int i)
    {
        return QStringLiteral("b8:27:eb:%1:%2:%3")
            .arg((i >> 16) & 0xff, 2, 16, QLatin1Char('0'))
            .arg((i >> 8) & 0xff, 2, 16, QLatin1Char('0'))
            .arg(i & 0xff, 2, 16, QLatin1Char('0'));
    }
    static orvane::HostRecord host(int i)
    {
        orvane::HostRecord record;
        record.ip = address(i);
        record.response_time = 0.2 + (i % 37) * 0.11;
        record.display_name = QStringLiteral("host-%1.lab.home.arpa").arg(i);
        record.hostname = record.display_name;
        record.source = QStringLiteral("Reverse DNS");
        record.confidence = QStringLiteral("Medium");
        record.last_seen = QStringLiteral("2024-05-02 09:12:44");
        return record;
    }

    int rows_;
};

struct Result {
    double largest_gap_ms = 0;
    double fill_ms = 0;
};

Result fill_once(int rows, bool sliced, bool sorted)
{
    orvane::EcholarkPage page;
    page.resize(860, 560); // the page's room in a 1100 x 750 window
    page.show();
    if (sorted)
        Q_EMIT page.table->horizontalHeader()->sectionClicked(1); // by address, as a user may have chosen
    QApplication::processEvents();

    QThread thread;
    BurstSender sender(rows);
    sender.moveToThread(&thread);
    bool ended = false;
    if (sliced) {
        QObject::connect(&sender, &BurstSender::host_found, &page, &orvane::EcholarkPage::receive_host);
        QObject::connect(&sender, &BurstSender::mac_resolved, &page, &orvane::EcholarkPage::receive_mac);
        QObject::connect(&sender, &BurstSender::scan_finished, &page, [&] {
            page.table_fill->after_fill([&] { ended = true; });
        });
    } else {
        QObject::connect(&sender, &BurstSender::host_found, &page, &orvane::EcholarkPage::add_host_to_table);
        QObject::connect(&sender, &BurstSender::mac_resolved, &page, &orvane::EcholarkPage::update_mac);
        QObject::connect(&sender, &BurstSender::scan_finished, &page, [&] { ended = true; });
    }
    thread.start();

    QElapsedTimer clock;
    qint64 last_tick = 0;
    qint64 largest_gap = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(2);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        largest_gap = std::max(largest_gap, now - last_tick);
        last_tick = now;
    });
    ticks.start();
    clock.start();
    QMetaObject::invokeMethod(&sender, &BurstSender::send, Qt::QueuedConnection);
    while (!ended)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 filled = clock.nsecsElapsed();
    // One more tick after the end, so that a block in the last slice is counted too.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 20)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ticks.stop();
    thread.quit();
    thread.wait();
    if (page.table->rowCount() != rows)
        std::fprintf(stderr, "expected %d rows, the table has %d\n", rows, page.table->rowCount());
    return {largest_gap / 1e6, filled / 1e6};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int rows = 1019;
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
    }
    QApplication app(argc, argv);
    orvane::logger().sinks().clear();
    QTemporaryDir base;
    orvane::paths::set_base_dir_override(std::filesystem::path(base.path().toStdString()));
    orvane::set_database_override(std::filesystem::path(base.path().toStdString()) / "orvane.db");
    orvane::init_db();
    qRegisterMetaType<orvane::HostRecord>();

    std::printf("%-12s %-8s %18s %14s\n", "fill", "order", "largest gap (ms)", "filled (ms)");
    for (const bool sliced : {true, false}) {
        for (const bool sorted : {false, true}) {
            std::vector<double> gaps;
            std::vector<double> fills;
            for (int run = 0; run < runs; ++run) {
                const Result result = fill_once(rows, sliced, sorted);
                gaps.push_back(result.largest_gap_ms);
                fills.push_back(result.fill_ms);
            }
            std::printf("%-12s %-8s %18.1f %14.1f\n", sliced ? "sliced" : "one by one", sorted ? "sorted" : "arrival",
                        median(gaps), median(fills));
        }
    }
    orvane::set_database_override(std::nullopt);
    return 0;
}

#include "table_fill.moc"
