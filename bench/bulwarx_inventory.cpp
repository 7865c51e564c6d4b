// Bulwarx's findings from what the inventory already holds, for 1,000 devices with 6 saved ports and a web service
// each (a third of them with Telnet, SMB or Redis open): the findings computed alone, and the page's whole refresh
// (the inventory read in its three queries, every device's findings computed and recorded with their history).
// Target: well under a second.
//
// Measured on the 2-core shared development machine (Release, medians of 5 repetitions), 2026-12-16: the findings
// of 1,000 devices computed in 1.75 ms; the whole refresh, recorded, in 77.5 ms (target well under a second: met).

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/paths.h"
#include "app/modules/bulwarx/audit_records.h"
#include "app/modules/bulwarx/finding_store.h"
#include "app/modules/bulwarx/inventory_rules.h"
#include "app/modules/holdmere/models.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

constexpr int DEVICES = 1000;

class Inventory final {
public:
    Inventory()
    {
        orvane::logger().sinks().clear();
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        orvane::paths::set_base_dir_override(fs::path(dir_.path().toStdString()));
        orvane::set_database_override(fs::path(dir_.path().toStdString()) / "orvane.db");
        orvane::init_db();
        orvane::Session session = orvane::SessionLocal();
        const int risky[] = {23, 445, 6379};
        for (int n = 0; n < DEVICES; ++n) {
            auto device = std::make_shared<orvane::Device>();
            device->ip_address = QStringLiteral("10.0.%1.%2").arg(n / 250).arg(n % 250 + 1);
            device->name = QStringLiteral("device-%1").arg(n);
            session.add(device);
            session.flush();
            for (const int port : {22, 80, 443, 8080, 9100, risky[n % 3]}) {
                auto open = std::make_shared<orvane::OpenPort>();
                open->device_id = device->id;
                open->ip_address = device->ip_address;
                open->port = port;
                session.add(open);
            }
            auto web = std::make_shared<orvane::WebService>();
            web->device_id = device->id;
            web->url = QStringLiteral("https://%1/").arg(*device->ip_address);
            session.add(web);
        }
        session.commit();
    }

private:
    QTemporaryDir dir_;
};

Inventory& inventory()
{
    static Inventory made;
    return made;
}

std::vector<orvane::DeviceSnapshot> snapshots()
{
    orvane::Session session = orvane::SessionLocal();
    return orvane::read_inventory(session);
}

void BM_FindingsComputed1000(benchmark::State& state)
{
    inventory();
    const std::vector<orvane::DeviceSnapshot> devices = snapshots();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        std::size_t findings = 0;
        for (const orvane::DeviceSnapshot& device : devices)
            findings += orvane::inventory_findings(device, now).size();
        benchmark::DoNotOptimize(findings);
    }
}
BENCHMARK(BM_FindingsComputed1000)->Unit(benchmark::kMillisecond);

// The page's refresh: read, compute and record (after the first, each finding is seen again).
void BM_RefreshRecorded1000(benchmark::State& state)
{
    inventory();
    orvane::FindingStore store;
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::record_inventory_findings(store, snapshots(), QDateTime::currentDateTime()));
}
BENCHMARK(BM_RefreshRecorded1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
