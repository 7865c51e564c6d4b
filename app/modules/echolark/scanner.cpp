#include "app/modules/echolark/scanner.h"

#include "app/core/logger.h"
#include "app/core/progress_throttle.h"
#include "app/core/text.h"
#include "app/modules/echolark/device_lookup.h"
#include "app/modules/echolark/host_namer.h"
#include "app/modules/echolark/network.h"
#include "app/modules/echolark/ping_sweep.h"
#include "app/modules/echolark/system_commands.h"
#include "app/modules/echolark/vendor_lookup.h"

#include <exception>
#include <vector>
#include <stdexcept>

namespace orvane {

ScannerThread::ScannerThread(QString subnet, QObject* parent)
    : QThread(parent), subnet_(std::move(subnet)), os_type_(current_os_type())
{
    qRegisterMetaType<orvane::HostRecord>();
}

ScannerThread::~ScannerThread()
{
    if (isRunning()) {
        stop();
        wait();
    }
}

void ScannerThread::stop()
{
    running_.store(false);
    LOG_INFO("Cancellation requested in ScannerThread.");
}

void ScannerThread::run()
{
    try {
        const NetworkParse parsed = parse_network(subnet_);
        if (parsed.status != NetworkParseStatus::ok)
            throw std::invalid_argument("'" + subnet_.toStdString() + "' is not a network that can be swept: " +
                                        network_refusal_text(parsed.status).toStdString());
        Q_EMIT progress_update(QStringLiteral("Scanning %1 hosts...").arg(parsed.network.host_count()));
        scan_hosts(parsed.network);
        if (running_.load())
            read_arp_table();
    } catch (const std::exception& e) {
        LOG_ERROR("Error during scan: {}", e.what());
    }
    if (running_.load())
        LOG_INFO("ScannerThread exited cleanly.");
    else
        LOG_INFO("ScannerThread exited cleanly after cancellation.");
    Q_EMIT scan_finished();
}

void ScannerThread::scan_hosts(const Ipv4Network& network)
{
    PingSweep sweep(network, running_, os_type_);
    const int total = static_cast<int>(sweep.tasks().size());
    ProgressThrottle throttle;
    if (throttle.due())
        Q_EMIT progress_counts(0, total, 0);
    sweep.set_progress([&](int done, int all, int answered) {
        if (throttle.due())
            Q_EMIT progress_counts(done, all, answered);
    });
    sweep.run();
    Q_EMIT progress_counts(sweep.done_count(), total, sweep.answered_count());
    emit_live_hosts(sweep);
}

void ScannerThread::emit_live_hosts(const PingSweep& sweep)
{
    // Failures of a single ping were logged where they happened; they, like cancelled tasks, are no result here.
    std::vector<const PingTask*> live;
    std::vector<std::uint32_t> addresses;
    for (const PingTask& task : sweep.tasks()) {
        if (task.state == PingTask::State::live) {
            live.push_back(&task);
            addresses.push_back(task.address);
        }
    }
    if (live.empty() || !running_.load()) {
        for (const PingTask* task : live)
            LOG_INFO("Ignored late result for {} due to cancellation.", address_text(task->address).toStdString());
        return;
    }

    std::size_t emitted = 0;
    HostNamer namer(std::move(addresses), running_);
    namer.run([&](std::size_t index, const HostNamer::Name& name) {
        HostRecord record;
        record.ip = address_text(live[index]->address);
        record.is_up = true;
        record.response_time = live[index]->response_time;
        apply_naming(record, name, device_db());
        record.mac = DASH;
        record.vendor = DASH;
        record.last_seen = timestamp_now();
        Q_EMIT host_found(record);
        ++emitted;
    });
    for (std::size_t index = emitted; index < live.size(); ++index)
        LOG_INFO("Ignored late result for {} due to cancellation.", address_text(live[index]->address).toStdString());
}

void ScannerThread::read_arp_table()
{
    if (!running_.load())
        return;
    Q_EMIT progress_update(QStringLiteral("Resolving MAC addresses..."));
    try {
        const VendorLookup& vendors = vendor_db();
        // A hung arp would otherwise keep the sweep from ever finishing.
        const CommandOutput output = run_arp_command(os_type_, ARP_TIMEOUT_MS);
        if (output.dropped_bytes > 0)
            LOG_INFO("ARP table output exceeded {} bytes; the remaining {} bytes were dropped.", ARP_OUTPUT_LIMIT,
                     output.dropped_bytes);
        for (const auto& [ip, raw_mac] : parse_arp_output(output.text)) {
            const QString mac = normalize_mac(raw_mac);
            Q_EMIT mac_resolved(ip, mac, vendors.get_vendor(mac));
        }
    } catch (const std::exception& e) {
        LOG_ERROR("ARP table read error: {}", e.what());
    }
}

} // namespace orvane
