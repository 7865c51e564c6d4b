#pragma once

#include "app/modules/echolark/host_record.h"

#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

struct Ipv4Network;

// The ports a TCP connect tries on an address that gave no other sign: remote shells and desktops, the web and
// file sharing, which hosts that drop pings still tend to serve. Any answer, a connection or a reset, proves a host.
inline constexpr std::array<int, 5> TCP_PROBE_PORTS{22, 80, 443, 445, 3389};
// Test seam: the ports tried instead (none: no address is tried); an empty optional puts TCP_PROBE_PORTS back.
void set_tcp_probe_ports(std::optional<std::vector<int>> ports);
std::vector<int> tcp_probe_ports();

// The background worker of one host discovery sweep: pings every usable address of a network, then takes as live
// also the addresses whose MAC the neighbour table holds and, unless switched off, those that answer a TCP
// connect; names the live hosts and reports them in address order, then the table's MACs. A stop ends it early.
class ScannerThread final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScannerThread)
public:
    static constexpr int ARP_TIMEOUT_MS = 10000;
    // Five connects for each address of a /24 at once, so that a /24 behind a router waits out one time-out;
    // a larger network goes in waves of this many rather than in one burst of SYNs.
    static constexpr int TCP_PROBES_IN_FLIGHT = 1280;
    static constexpr int TCP_PROBE_TIMEOUT_MS = 1000;

    explicit ScannerThread(QString subnet, QObject* parent = nullptr);
    ~ScannerThread() override;

    // Before start(): whether addresses with no other sign are tried by TCP (on unless told otherwise).
    void set_tcp_probe(bool on) { tcp_probe_ = on; }

    // Any thread, any time: clears the running flag and returns at once.
    void stop();
    bool is_running_flag_set() const { return running_.load(); }
    const QString& subnet() const { return subnet_; }

Q_SIGNALS:
    void host_found(const orvane::HostRecord& record);
    void mac_resolved(const QString& ip, const QString& mac, const QString& vendor);
    void scan_finished();
    void progress_update(const QString& text);
    // The pings' progress: how many addresses have their answer (or its lack), of all, and how many answered.
    // At most about ten a second while the pings run; the last one, after the pings, always goes out, and once
    // the neighbour table and the TCP probe have had their say, one more with every live host.
    void progress_counts(int done, int total, int answered);

protected:
    void run() override;

private:
    // A live address and what showed it.
    struct LiveHost {
        std::uint32_t address = 0;
        QString liveness;
        std::optional<double> response_time; // the ping's
        std::optional<double> round_trip_ms;  // any measured: the ping's or the answered connect's
    };
    // The neighbour table as read after the pings.
    struct NeighbourTable {
        std::vector<std::pair<QString, QString>> pairs; // (address, MAC as written)
        std::vector<QString> unresolved;
    };

    std::vector<LiveHost> scan_hosts(const Ipv4Network& network);
    NeighbourTable read_arp_table();
    void add_arp_evidence(const Ipv4Network& network, const NeighbourTable& table, std::vector<LiveHost>& live);
    void probe_tcp(const Ipv4Network& network, const NeighbourTable& table, std::vector<LiveHost>& live);
    void emit_live_hosts(const std::vector<LiveHost>& live);
    void emit_macs(const NeighbourTable& table);

    const QString subnet_;
    std::atomic<bool> running_{true};
    const QString os_type_;
    bool tcp_probe_ = true;
};

} // namespace orvane
