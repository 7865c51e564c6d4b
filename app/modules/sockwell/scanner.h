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
    // The probes' progress: how many ports have their answer, of all, and how many of them are open. At most
    // about ten a second while the probes run; the last one, after the probes, always goes out.
    void progress_counts(int done, int total, int answered);

protected:
    void run() override;

private:
    void scan_ports();

    const QString ip;
    const std::vector<int> ports;
    std::atomic<bool> running{true};
};

} // namespace orvane
