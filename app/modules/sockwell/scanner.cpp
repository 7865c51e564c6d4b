#include "app/modules/sockwell/scanner.h"

#include "app/core/logger.h"
#include "app/core/progress_throttle.h"
#include "app/modules/sockwell/connect_sweep.h"
#include "app/modules/sockwell/service_map.h"

#include <exception>
#include <utility>

namespace orvane {

PortScannerThread::PortScannerThread(QString ip, std::vector<int> ports, QObject* parent)
    : QThread(parent), ip(std::move(ip)), ports(std::move(ports))
{
    qRegisterMetaType<PortScanRecord>();
}

PortScannerThread::~PortScannerThread()
{
    running.store(false);
    wait();
}

void PortScannerThread::stop()
{
    running.store(false);
    LOG_INFO("Cancellation requested in PortScannerThread.");
}

void PortScannerThread::run()
{
    try {
        Q_EMIT progress_update(
            QStringLiteral("Scanning %1 ports on %2...").arg(static_cast<qulonglong>(ports.size())).arg(ip));
        scan_ports();
    } catch (const std::exception& e) {
        LOG_ERROR("Error during port scan: {}", e.what());
    }
    if (running.load())
        LOG_INFO("PortScannerThread exited cleanly.");
    else
        LOG_INFO("PortScannerThread exited cleanly after cancellation.");
    Q_EMIT scan_finished();
}

void PortScannerThread::scan_ports()
{
    ConnectSweep sweep(ip, ports, running);
    const int total = static_cast<int>(ports.size());
    ProgressThrottle throttle;
    if (throttle.due())
        Q_EMIT progress_counts(0, total, 0);
    sweep.set_progress([&](int done, int all, int open) {
        if (throttle.due())
            Q_EMIT progress_counts(done, all, open);
    });
    const std::vector<PortProbe> tasks = sweep.run();
    Q_EMIT progress_counts(sweep.done_count(), total, sweep.open_count());
    for (const PortProbe& task : tasks) {
        switch (task.outcome) {
        case PortProbe::Outcome::failed:
            LOG_DEBUG("Port scan task exception: {}", task.failure);
            break;
        case PortProbe::Outcome::open:
            // A stop that comes while the records go out drops the rest of them.
            if (!running.load())
                break;
            Q_EMIT port_found(PortScanRecord{ip, task.port, QStringLiteral("TCP"), get_service_name(task.port),
                                             QStringLiteral("Open"), task.response_time, task.last_checked});
            break;
        case PortProbe::Outcome::pending:
        case PortProbe::Outcome::closed:
        case PortProbe::Outcome::cancelled:
            break;
        }
    }
}

} // namespace orvane
