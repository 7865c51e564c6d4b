#pragma once

#include "app/modules/sockwell/port_scan_record.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <vector>

namespace orvane {

// Background worker for one port scan of one IPv4 host: tries a TCP connection to every port of a checked
// list and reports the open ones, in port order, once every probe has ended. Serves one run.
class PortScannerThread final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortScannerThread)
public:
    PortScannerThread(QString ip, std::vector<int> ports, QObject* parent = nullptr);
    // Waits for a run that is still going, after clearing the running flag.
    ~PortScannerThread() override;

    // Clears the running flag and returns at once; any thread may call it.
    void stop();

Q_SIGNALS:
    void port_found(const orvane::PortScanRecord& record);
    void scan_finished();
    void progress_update(const QString& text);

protected:
    void run() override;

private:
    void scan_ports();

    const QString ip;
    const std::vector<int> ports;
    std::atomic<bool> running{true};
};

} // namespace orvane
