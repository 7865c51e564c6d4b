#pragma once

#include "app/modules/echolark/host_record.h"
#include "app/modules/sockwell/port_scan_record.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace orvane {

// How the watches see the network: a sweep of a network, a port scan of one address. Each reports once, through
// its callback, on the thread that started it (which runs an event loop), unless stopped first.
class WatchSweeper {
public:
    virtual ~WatchSweeper() = default;
    virtual void sweep(const QString& network, std::function<void(std::vector<HostRecord>)> done) = 0;
    virtual void scan_ports(const QString& ip, const std::vector<int>& ports,
        std::function<void(std::vector<PortScanRecord>)> done) = 0;
    // Stops everything started, within a second; no callback comes after it.
    virtual void stop_all() = 0;
};

// Echolark's sweep (ping, neighbour table, TCP probe, naming) and Sockwell's port scan, each on a thread of its own.
class NetworkSweeper final : public WatchSweeper {
public:
    NetworkSweeper();
    ~NetworkSweeper() override;
    NetworkSweeper(const NetworkSweeper&) = delete;
    NetworkSweeper& operator=(const NetworkSweeper&) = delete;

    void sweep(const QString& network, std::function<void(std::vector<HostRecord>)> done) override;
    void scan_ports(const QString& ip, const std::vector<int>& ports,
        std::function<void(std::vector<PortScanRecord>)> done) override;
    void stop_all() override;

private:
    // Where the workers' signals land: made on first use, so on the thread that starts the workers.
    QObject* context();

    std::unique_ptr<QObject> context_;
};

} // namespace orvane
