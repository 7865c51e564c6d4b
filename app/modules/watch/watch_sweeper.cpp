#include "app/modules/watch/watch_sweeper.h"

#include "app/modules/echolark/scanner.h"
#include "app/modules/echolark/sweep_hosts.h"
#include "app/modules/sockwell/scanner.h"

#include <QCoreApplication>

namespace orvane {

NetworkSweeper::NetworkSweeper() = default;

QObject* NetworkSweeper::context()
{
    if (!context_)
        context_ = std::make_unique<QObject>();
    return context_.get();
}

NetworkSweeper::~NetworkSweeper()
{
    stop_all();
}

void NetworkSweeper::sweep(const QString& network, std::function<void(std::vector<HostRecord>)> done)
{
    // Parented to the context, so that stop_all finds it; it deletes itself once it has reported.
    auto* scanner = new ScannerThread(network, context());
    auto found = std::make_shared<HostDataMap>();
    QObject::connect(scanner, &ScannerThread::host_found, context(),
        [found](const HostRecord& record) { found->insert(record); });
    QObject::connect(scanner, &ScannerThread::mac_resolved, context(),
        [found](const QString& ip, const QString& mac, const QString& vendor) { found->set_mac(ip, mac, vendor); });
    QObject::connect(scanner, &ScannerThread::scan_finished, context(), [scanner, found, done = std::move(done)] {
        scanner->wait();
        const bool stopped = !scanner->is_running_flag_set();
        scanner->deleteLater();
        scanner->setParent(nullptr);
        if (!stopped)
            done(found->values());
    });
    scanner->start();
}

void NetworkSweeper::scan_ports(const QString& ip, const std::vector<int>& ports,
    std::function<void(std::vector<PortScanRecord>)> done)
{
    auto* scanner = new PortScannerThread(ip, ports, context());
    auto found = std::make_shared<std::vector<PortScanRecord>>();
    QObject::connect(scanner, &PortScannerThread::port_found, context(),
        [found](const PortScanRecord& record) { found->push_back(record); });
    QObject::connect(scanner, &PortScannerThread::scan_finished, context(),
        [scanner, found, done = std::move(done)] {
            scanner->wait();
            scanner->deleteLater();
            scanner->setParent(nullptr);
            done(*found);
        });
    scanner->start();
}

void NetworkSweeper::stop_all()
{
    if (!context_)
        return;
    const auto sweeps = context_->findChildren<ScannerThread*>(Qt::FindDirectChildrenOnly);
    const auto scans = context_->findChildren<PortScannerThread*>(Qt::FindDirectChildrenOnly);
    for (ScannerThread* sweep : sweeps)
        sweep->stop();
    for (PortScannerThread* scan : scans)
        scan->stop();
    // Every worker told first, so that they stop side by side; then each waited for and dropped unheard.
    for (ScannerThread* sweep : sweeps) {
        QObject::disconnect(sweep, nullptr, context(), nullptr);
        sweep->wait();
        delete sweep;
    }
    for (PortScannerThread* scan : scans) {
        QObject::disconnect(scan, nullptr, context(), nullptr);
        scan->wait();
        delete scan;
    }
    // Reports already on their way carry pointers to the workers just deleted.
    QCoreApplication::removePostedEvents(context());
}

} // namespace orvane
