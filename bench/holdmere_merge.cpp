// The inventory at size: save_scan_results of 10,000 hosts into an inventory that holds 10,000 devices (half of
// the hosts match by MAC, a quarter by address, a quarter are new), beside the sqlite3 command-line shell inserting
// 10,000 device rows in one transaction into the same inventory; and the inventory page reloading 10,000 devices.
// bench/holdmere_merge.sh runs this and prints the medians and the ratio.

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/paths.h"
#include "app/core/text.h"
#include "app/gui/holdmere/page.h"
#include "app/modules/holdmere/service.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

constexpr int COUNT = 10000;

QString address(int n)
{
    return QStringLiteral("10.%1.%2.%3").arg(n / 65536).arg((n / 256) % 256).arg(n % 256);
}

QString mac(int n)
{
    return QStringLiteral("02:00:00:%1:%2:%3")
        .arg(n / 65536, 2, 16, QLatin1Char('0'))
        .arg((n / 256) % 256, 2, 16, QLatin1Char('0'))
        .arg(n % 256, 2, 16, QLatin1Char('0'));
}

// 10,000 devices: the first half with a MAC, the second half known by address only.
class Inventory final {
public:
    Inventory()
    {
        orvane::logger().sinks().clear();
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        template_ = fs::path(dir_.path().toStdString()) / "template.db";
        working = fs::path(dir_.path().toStdString()) / "orvane.db";
        orvane::paths::set_base_dir_override(fs::path(dir_.path().toStdString()));
        orvane::set_database_override(template_);
        orvane::init_db();
        orvane::Session session = orvane::SessionLocal();
        for (int n = 0; n < COUNT; ++n) {
            auto device = std::make_shared<orvane::Device>();
            device->ip_address = address(n);
            device->name = QStringLiteral("device-%1").arg(n);
            device->mac_address = n < COUNT / 2 ? mac(n) : orvane::DASH;
            device->vendor = QStringLiteral("Acme");
            device->last_seen = QStringLiteral("2024-05-01 14:03:09");
            session.add(device);
        }
        session.commit();
        orvane::set_database_override(working);
    }

    // A fresh copy of the 10,000 devices at `working`.
    void reset() const { fs::copy_file(template_, working, fs::copy_options::overwrite_existing); }

    fs::path directory() const { return fs::path(dir_.path().toStdString()); }

    fs::path working;

private:
    QTemporaryDir dir_;
    fs::path template_;
};

Inventory& inventory()
{
    static Inventory held;
    return held;
}

std::vector<orvane::HostRecord> sweep()
{
    std::vector<orvane::HostRecord> hosts;
    for (int n = 0; n < COUNT; ++n) {
        orvane::HostRecord host;
        if (n < COUNT / 2) { // known MAC, new address
            host.ip = address(COUNT + n);
            host.mac = mac(n);
        } else if (n < COUNT * 3 / 4) { // unknown MAC at a known address
            host.ip = address(n);
            host.mac = mac(COUNT + n);
        } else { // new
            host.ip = address(COUNT + n);
            host.mac = mac(COUNT + n);
        }
        host.response_time = 1.25;
        host.hostname = QStringLiteral("host-%1").arg(n);
        host.display_name = host.hostname;
        host.vendor = QStringLiteral("Acme");
        host.source = QStringLiteral("Reverse DNS");
        host.confidence = QStringLiteral("Medium");
        hosts.push_back(host);
    }
    return hosts;
}

void BM_SaveScanResults(benchmark::State& state)
{
    const auto hosts = sweep();
    for (auto _ : state) {
        state.PauseTiming();
        inventory().reset();
        state.ResumeTiming();

        orvane::Session session = orvane::SessionLocal();
        const orvane::MergeOutcome outcome = orvane::HoldmereService::save_scan_results(session, hosts);
        session.close();
        if (!outcome.success || outcome.added != COUNT / 4 || outcome.updated != COUNT * 3 / 4)
            state.SkipWithError("the merge did not give the expected counts");
    }
}
BENCHMARK(BM_SaveScanResults)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reference: the sqlite3 shell inserting 10,000 device rows in one transaction (process start included).
void BM_Sqlite3ShellInsert(benchmark::State& state)
{
    const fs::path script = inventory().directory() / "insert.sql";
    {
        std::ofstream out(script);
        out << "BEGIN;\n";
        for (int n = 0; n < COUNT; ++n) {
            out << "INSERT INTO devices (ip_address, name, detected_hostname, mac_address, vendor, device_type,"
                   " status, tags, notes, discovery_source, confidence, first_seen, last_seen, response_time,"
                   " source_module) VALUES ('"
                << address(COUNT + n).toStdString() << "', 'host-" << n << "', 'host-" << n << "', '"
                << mac(COUNT + n).toStdString()
                << "', 'Acme', 'Unclassified', 'Online', '', '', 'Reverse DNS', 'Medium', '2024-05-01 14:03:09',"
                   " '2024-05-01 14:03:09', '1.25', 'Echolark');\n";
        }
        out << "COMMIT;\n";
    }
    for (auto _ : state) {
        state.PauseTiming();
        inventory().reset();
        QProcess shell;
        shell.setStandardInputFile(QString::fromStdString(script.string()));
        state.ResumeTiming();

        shell.start(QStringLiteral("sqlite3"), {QString::fromStdString(inventory().working.string())});
        if (!shell.waitForFinished(60000) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
            state.SkipWithError("sqlite3 failed (is the sqlite3 package installed?)");
            break;
        }
    }
}
BENCHMARK(BM_Sqlite3ShellInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A reload of the inventory page (what every show, keystroke and "Refresh" runs), laid out and painted.
void BM_LoadDevices(benchmark::State& state)
{
    inventory().reset();
    orvane::HoldmerePage page;
    page.resize(1400, 900);
    page.show();
    QApplication::processEvents();
    for (auto _ : state) {
        page.load_devices();
        page.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LoadDevices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
