#pragma once

#include "app/modules/echolark/host_record.h"

#include <QString>
#include <QThread>

#include <atomic>

namespace orvane {

class PingSweep;
struct Ipv4Network;

// The background worker of one host discovery sweep: pings every usable address of a network, names the live
// hosts and reports them in address order, then reads the ARP table for their MACs unless it was stopped.
class ScannerThread final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScannerThread)
public:
    static constexpr int ARP_TIMEOUT_MS = 10000;

    explicit ScannerThread(QString subnet, QObject* parent = nullptr);
    ~ScannerThread() override;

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
    // At most about ten a second while the pings run; the last one, after the pings, always goes out.
    void progress_counts(int done, int total, int answered);

protected:
    void run() override;

private:
    void scan_hosts(const Ipv4Network& network);
    void emit_live_hosts(const PingSweep& sweep);
    void read_arp_table();

    const QString subnet_;
    std::atomic<bool> running_{true};
    const QString os_type_;
};

} // namespace orvane
