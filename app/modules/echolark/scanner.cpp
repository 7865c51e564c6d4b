#include "app/modules/echolark/scanner.h"

#include "app/core/logger.h"
#include "app/core/progress_throttle.h"
#include "app/core/text.h"
#include "app/modules/echolark/device_lookup.h"
#include "app/modules/echolark/host_namer.h"
#include "app/modules/echolark/network.h"
#include "app/modules/echolark/echo_sweep.h"
#include "app/modules/echolark/system_commands.h"
#include "app/modules/echolark/vendor_lookup.h"
#include "app/modules/sockwell/connect_sweep.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

namespace orvane {

namespace {

std::mutex probe_ports_mutex;
std::optional<std::vector<int>> probe_ports_override;

} // namespace

void set_tcp_probe_ports(std::optional<std::vector<int>> ports)
{
    const std::lock_guard lock(probe_ports_mutex);
    probe_ports_override = std::move(ports);
}

std::vector<int> tcp_probe_ports()
{
    const std::lock_guard lock(probe_ports_mutex);
    if (probe_ports_override)
        return *probe_ports_override;
    return {TCP_PROBE_PORTS.begin(), TCP_PROBE_PORTS.end()};
}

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
        const auto total = static_cast<int>(parsed.network.host_count());
        Q_EMIT progress_update(QStringLiteral("Scanning %1 hosts...").arg(total));
        std::vector<LiveHost> live = scan_hosts(parsed.network);
        NeighbourTable table;
        if (running_.load()) {
            table = read_arp_table();
            add_arp_evidence(parsed.network, table, live);
        }
        if (running_.load() && tcp_probe_)
            probe_tcp(parsed.network, table, live);
        if (running_.load())
            Q_EMIT progress_counts(total, total, static_cast<int>(live.size()));
        emit_live_hosts(live);
        if (running_.load())
            emit_macs(table);
    } catch (const std::exception& e) {
        LOG_ERROR("Error during scan: {}", e.what());
    }
    if (running_.load())
        LOG_INFO("ScannerThread exited cleanly.");
    else
        LOG_INFO("ScannerThread exited cleanly after cancellation.");
    Q_EMIT scan_finished();
}

std::vector<ScannerThread::LiveHost> ScannerThread::scan_hosts(const Ipv4Network& network)
{
    const std::unique_ptr<EchoSweep> echo = make_echo_sweep(network, running_, os_type_);
    EchoSweep& sweep = *echo;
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

    // Failures of a single ping were logged where they happened; they, like cancelled tasks, are no result here.
    std::vector<LiveHost> live;
    for (const PingTask& task : sweep.tasks()) {
        if (task.state == PingTask::State::live)
            live.push_back({task.address, LIVENESS_PING, task.response_time, task.response_time});
    }
    return live;
}

ScannerThread::NeighbourTable ScannerThread::read_arp_table()
{
    Q_EMIT progress_update(QStringLiteral("Resolving MAC addresses..."));
    NeighbourTable table;
    try {
        // A hung arp would otherwise keep the sweep from ever finishing.
        const CommandOutput output = run_arp_command(os_type_, ARP_TIMEOUT_MS);
        if (output.dropped_bytes > 0)
            LOG_INFO("ARP table output exceeded {} bytes; the remaining {} bytes were dropped.", ARP_OUTPUT_LIMIT,
                     output.dropped_bytes);
        table.pairs = parse_arp_output(output.text);
        table.unresolved = parse_unresolved_arp_entries(output.text);
    } catch (const std::exception& e) {
        LOG_ERROR("ARP table read error: {}", e.what());
    }
    return table;
}

void ScannerThread::add_arp_evidence(const Ipv4Network& network, const NeighbourTable& table,
                                     std::vector<LiveHost>& live)
{
    std::unordered_set<std::uint32_t> known;
    for (const LiveHost& host : live)
        known.insert(host.address);
    const std::size_t answered_ping = live.size();
    for (const auto& [ip, raw_mac] : table.pairs) {
        const std::optional<std::uint32_t> address = parse_address(ip);
        if (!address || *address < network.first_host() || *address > network.last_host() || known.contains(*address))
            continue;
        // The system heard this host answer for its MAC, which the sweep's own ping made it ask for.
        if (!is_host_mac(normalize_mac(raw_mac)))
            continue;
        known.insert(*address);
        live.push_back({*address, LIVENESS_ARP, std::nullopt, std::nullopt});
    }
    if (live.size() > answered_ping) {
        LOG_INFO("{} hosts that did not answer the ping are in the ARP table.", live.size() - answered_ping);
        std::sort(live.begin(), live.end(), [](const LiveHost& a, const LiveHost& b) { return a.address < b.address; });
    }
}

void ScannerThread::probe_tcp(const Ipv4Network& network, const NeighbourTable& table, std::vector<LiveHost>& live)
{
    const std::vector<int> ports = tcp_probe_ports();
    if (ports.empty())
        return;
    // An address the neighbour table lists is on this machine's own link, where the ARP answer (or its absence)
    // has said all a connect could: only the others are tried.
    std::unordered_set<std::uint32_t> settled;
    for (const LiveHost& host : live)
        settled.insert(host.address);
    for (const auto& [ip, mac] : table.pairs) {
        if (const std::optional<std::uint32_t> address = parse_address(ip))
            settled.insert(*address);
    }
    for (const QString& ip : table.unresolved) {
        if (const std::optional<std::uint32_t> address = parse_address(ip))
            settled.insert(*address);
    }
    std::vector<ConnectSweep::Target> targets;
    std::size_t hosts = 0;
    for (std::uint32_t address = network.first_host();; ++address) {
        if (!settled.contains(address)) {
            ++hosts;
            for (const int port : ports)
                targets.push_back({address, port});
        }
        if (address == network.last_host())
            break;
    }
    if (targets.empty())
        return;

    Q_EMIT progress_update(QStringLiteral("Probing %1 hosts by TCP...").arg(hosts));
    QStringList port_texts;
    for (const int port : ports)
        port_texts << QString::number(port);
    LOG_INFO("Probing {} hosts by TCP on ports {}.", hosts, port_texts.join(QStringLiteral(", ")).toStdString());
    const int in_flight = std::min<int>(TCP_PROBES_IN_FLIGHT, static_cast<int>(targets.size()));
    make_room_for_sockets(in_flight);
    ConnectSweep sweep(targets, running_,
                       {in_flight, std::chrono::milliseconds(TCP_PROBE_TIMEOUT_MS), std::chrono::milliseconds(100), true});
    const std::vector<PortProbe> probes = sweep.run();
    if (!running_.load())
        return;

    // Per address, the first of its ports (in the list's order) that was answered.
    const std::size_t answered_before = live.size();
    for (std::size_t first = 0; first < targets.size(); first += ports.size()) {
        for (std::size_t i = first; i < first + ports.size(); ++i) {
            const PortProbe& probe = probes[i];
            if (probe.outcome == PortProbe::Outcome::failed)
                LOG_DEBUG("TCP probe of {}:{} failed: {}", address_text(targets[i].address).toStdString(), probe.port,
                          probe.failure);
            if (probe.outcome != PortProbe::Outcome::open && !probe.refused)
                continue;
            live.push_back({targets[i].address, tcp_liveness(probe.port), std::nullopt, probe.response_time});
            break;
        }
    }
    LOG_INFO("{} of {} hosts answered the TCP probe.", live.size() - answered_before, hosts);
    std::sort(live.begin(), live.end(), [](const LiveHost& a, const LiveHost& b) { return a.address < b.address; });
}

void ScannerThread::emit_live_hosts(const std::vector<LiveHost>& live)
{
    if (live.empty() || !running_.load()) {
        for (const LiveHost& host : live)
            LOG_INFO("Ignored late result for {} due to cancellation.", address_text(host.address).toStdString());
        return;
    }

    std::vector<std::uint32_t> addresses;
    std::vector<std::optional<double>> round_trips;
    for (const LiveHost& host : live) {
        addresses.push_back(host.address);
        round_trips.push_back(host.round_trip_ms);
    }
    std::size_t emitted = 0;
    HostNamer namer(std::move(addresses), running_, round_trips);
    namer.run([&](std::size_t index, const HostNamer::Name& name) {
        HostRecord record;
        record.ip = address_text(live[index].address);
        record.is_up = true;
        record.response_time = live[index].response_time;
        record.liveness = live[index].liveness;
        apply_naming(record, name, device_db());
        record.mac = DASH;
        record.vendor = DASH;
        record.last_seen = timestamp_now();
        Q_EMIT host_found(record);
        ++emitted;
    });
    for (std::size_t index = emitted; index < live.size(); ++index)
        LOG_INFO("Ignored late result for {} due to cancellation.", address_text(live[index].address).toStdString());
}

void ScannerThread::emit_macs(const NeighbourTable& table)
{
    if (table.pairs.empty())
        return;
    try {
        const VendorLookup& vendors = vendor_db();
        for (const auto& [ip, raw_mac] : table.pairs) {
            const QString mac = normalize_mac(raw_mac);
            Q_EMIT mac_resolved(ip, mac, vendors.get_vendor(mac));
        }
    } catch (const std::exception& e) {
        LOG_ERROR("ARP table read error: {}", e.what());
    }
}

} // namespace orvane
