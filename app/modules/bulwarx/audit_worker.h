#pragma once

#include "app/modules/bulwarx/finding.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

namespace orvane {

// Which probes a check runs.
struct ProbeSet {
    bool tls = true;
    bool ssh = true;
    bool http = true;

    bool operator==(const ProbeSet&) const = default;
};

// One host to check.
struct AuditTarget {
    QString address;                 // an IPv4 or IPv6 address literal
    std::optional<qint64> device_id; // its inventory device, when it has one
    QStringList names;               // what users call it besides its address (certificate name check)
    std::vector<int> ports;          // the ports to check
    // No ports given: the open ports of the default preset are found first.
    bool scan_when_no_ports = false;
};

// What the probes that a port speaks: decided from its well-known service, else from what it answers.
struct ServicePlan {
    bool tls = false;
    bool ssh = false;
    bool http = false;  // plain http
    bool https = false; // http over TLS

    bool empty() const { return !tls && !ssh && !http && !https; }
};
ServicePlan plan_for_port(int port);

// The outcome of one probe of one port; `completed` says whether its findings are the whole truth (a probe that was
// cut off or could not connect leaves earlier findings of its kind as they were).
struct ServiceResult {
    QString address;
    std::optional<qint64> device_id;
    int port = 0;
    FindingSource source = FindingSource::tls;
    bool completed = false;
    std::vector<Finding> findings;
    QString error;
};

// Runs the light probes of a set of targets in the background, a few services at once, each probe within
// PROBE_LIMIT; stop() ends every probe within a second. Serves one run.
class AuditWorker final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuditWorker)
public:
    static constexpr std::chrono::seconds PROBE_LIMIT{5};
    static constexpr int PARALLEL_SERVICES = 4;

    AuditWorker(std::vector<AuditTarget> targets, ProbeSet probes, QObject* parent = nullptr);
    ~AuditWorker() override;

    void stop();
    // Test seam: how long the SSH probe waits between its connections.
    void set_ssh_spacing(std::chrono::milliseconds spacing) { ssh_spacing_ = spacing; }

Q_SIGNALS:
    void service_checked(const orvane::ServiceResult& result);
    // A target's open ports as the default preset's scan found them (targets that asked for one).
    void ports_found(const QString& address, const std::vector<int>& ports);
    void progress_update(const QString& text);
    // Services checked, of all, and the findings so far.
    void progress_counts(int done, int total, int findings);
    void audit_finished();

protected:
    void run() override;

private:
    struct Job {
        const AuditTarget* target;
        int port;
    };
    void check_service(const Job& job);

    std::vector<AuditTarget> targets_;
    const ProbeSet probes_;
    std::atomic<bool> running_{true};
    std::atomic<int> findings_{0}; // found so far, for the progress
    std::chrono::milliseconds ssh_spacing_{1000};
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::ServiceResult)
Q_DECLARE_METATYPE(std::vector<int>)
