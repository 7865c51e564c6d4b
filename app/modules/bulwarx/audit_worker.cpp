#include "app/modules/bulwarx/audit_worker.h"

#include "app/core/logger.h"
#include "app/modules/bulwarx/http_audit.h"
#include "app/modules/bulwarx/ssh_audit.h"
#include "app/modules/bulwarx/ssh_kex.h"
#include "app/modules/bulwarx/tls_audit.h"
#include "app/modules/pagethrum/probe_connection.h"
#include "app/modules/sockwell/connect_sweep.h"
#include "app/modules/sockwell/port_list.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

namespace orvane {

namespace {

using clock = std::chrono::steady_clock;

const std::set<int> SSH_PORTS{22, 2222};
const std::set<int> HTTPS_PORTS{443, 4443, 5001, 8443, 9443};
const std::set<int> TLS_ONLY_PORTS{465, 636, 853, 989, 990, 993, 995, 5061, 6697, 8883};
const std::set<int> HTTP_PORTS{80, 81, 3000, 5000, 8000, 8008, 8080, 8081, 8888, 9000};

// How long a port is given to speak first (an SSH server does at once).
constexpr std::chrono::milliseconds FIRST_WORDS{1000};

// What an unknown port answers: its own first words, else a ServerHello, else plain HTTP.
// connections: how many it made.
ServicePlan detect_service(const QString& address, int port, const std::atomic<bool>& running, int& connections)
{
    ServicePlan plan;
    const ProbeClock limits(running, clock::now() + std::chrono::seconds(3), FIRST_WORDS);
    {
        UniqueFd fd;
        ++connections;
        if (connect_probe_socket(address.toStdString(), port, true, limits, fd).outcome != ProbeOutcome::ok)
            return plan;
        std::string first;
        const ProbeStep heard = receive_some(fd.get(), first, 512, limits);
        if (heard.outcome == ProbeOutcome::ok) {
            plan.ssh = read_ssh_banner(first).status != BannerReading::Status::malformed && first.rfind("SSH-", 0) == 0;
            return plan; // a server that speaks first and is not SSH is no service these probes know
        }
        if (heard.outcome == ProbeOutcome::stopped)
            return plan;
    }
    ++connections;
    HelloAnswer answer = send_client_hello(address, port, tls_version::TLS12, cipher_suite_ids(0), {}, limits);
    if (answer.kind == HelloAnswer::Kind::refused) {
        // A server that accepts TLS 1.3 alone refuses every older hello.
        ++connections;
        answer = send_client_hello(address, port, tls_version::TLS13, cipher_suite_ids(0, true), {}, limits);
    }
    if (answer.kind == HelloAnswer::Kind::hello) {
        plan.tls = true;
        plan.https = true;
        return plan;
    }
    plan.http = answer.kind == HelloAnswer::Kind::not_tls || answer.kind == HelloAnswer::Kind::refused;
    return plan;
}

} // namespace

ServicePlan plan_for_port(int port)
{
    ServicePlan plan;
    plan.ssh = SSH_PORTS.count(port) > 0;
    plan.tls = HTTPS_PORTS.count(port) > 0 || TLS_ONLY_PORTS.count(port) > 0;
    plan.https = HTTPS_PORTS.count(port) > 0;
    plan.http = HTTP_PORTS.count(port) > 0;
    return plan;
}

AuditWorker::AuditWorker(std::vector<AuditTarget> targets, ProbeSet probes, QObject* parent)
    : QThread(parent), targets_(std::move(targets)), probes_(probes)
{
    qRegisterMetaType<ServiceResult>();
    qRegisterMetaType<std::vector<int>>();
}

AuditWorker::~AuditWorker()
{
    stop();
    wait();
}

void AuditWorker::stop()
{
    running_.store(false);
}

void AuditWorker::check_service(const Job& job)
{
    const AuditTarget& target = *job.target;
    ServicePlan plan = plan_for_port(job.port);
    int detections = 0;
    if (plan.empty()) {
        plan = detect_service(target.address, job.port, running_, detections);
    }
    const auto emit_result = [&](FindingSource source, bool completed, std::vector<Finding> findings,
                                 const QString& error) {
        if (!running_.load())
            return; // a stopped check reports nothing
        ServiceResult result;
        result.address = target.address;
        result.device_id = target.device_id;
        result.port = job.port;
        result.source = source;
        result.completed = completed;
        for (Finding& finding : findings)
            finding.device_id = target.device_id;
        findings_ += static_cast<int>(findings.size());
        result.findings = std::move(findings);
        result.error = error;
        Q_EMIT service_checked(result);
    };
    if (plan.tls && probes_.tls && running_.load()) {
        TlsAuditResult tls = audit_tls(target.address, job.port, target.names, running_, clock::now() + PROBE_LIMIT);
        emit_result(FindingSource::tls, tls.speaks_tls && tls.completed, std::move(tls.findings), tls.error);
        plan.https = plan.https && tls.speaks_tls;
    }
    if (plan.ssh && probes_.ssh && running_.load()) {
        SshAuditResult ssh
            = audit_ssh(target.address, job.port, running_, clock::now() + PROBE_LIMIT, ssh_spacing_, detections);
        emit_result(FindingSource::ssh, ssh.speaks_ssh && ssh.completed, std::move(ssh.findings), ssh.error);
    }
    if ((plan.http || plan.https) && probes_.http && running_.load()) {
        HttpAuditResult http = audit_http(target.address, job.port, plan.https, running_, clock::now() + PROBE_LIMIT);
        emit_result(FindingSource::http, http.completed, std::move(http.findings), http.error);
    }
}

void AuditWorker::run()
{
    try {
        for (AuditTarget& target : targets_) {
            if (!running_.load() || !target.ports.empty() || !target.scan_when_no_ports)
                continue;
            Q_EMIT progress_update(QStringLiteral("Finding the open ports of %1\u2026").arg(target.address));
            ConnectSweep sweep(target.address, parse_ports(find_preset(DEFAULT_PRESET)->ports), running_);
            for (const PortProbe& probe : sweep.run()) {
                if (probe.outcome == PortProbe::Outcome::open)
                    target.ports.push_back(probe.port);
            }
            if (running_.load())
                Q_EMIT ports_found(target.address, target.ports);
        }

        std::vector<Job> jobs;
        for (const AuditTarget& target : targets_) {
            for (int port : target.ports)
                jobs.push_back({&target, port});
        }
        const int total = static_cast<int>(jobs.size());
        std::mutex mutex;
        std::size_t next = 0;
        int done = 0;
        Q_EMIT progress_counts(0, total, 0);
        const auto work = [&] {
            for (;;) {
                Job job{};
                {
                    std::lock_guard lock(mutex);
                    if (next >= jobs.size() || !running_.load())
                        return;
                    job = jobs[next++];
                }
                try {
                    check_service(job);
                } catch (const std::exception& e) {
                    LOG_ERROR("Security check of {}:{} failed: {}", job.target->address.toStdString(), job.port, e.what());
                }
                std::lock_guard lock(mutex);
                ++done;
                if (running_.load())
                    Q_EMIT progress_counts(done, total, findings_.load());
            }
        };
        std::vector<std::thread> threads;
        const int count = std::min(PARALLEL_SERVICES, total);
        for (int i = 1; i < count; ++i)
            threads.emplace_back(work);
        work();
        for (std::thread& thread : threads)
            thread.join();
    } catch (const std::exception& e) {
        LOG_ERROR("Security check failed: {}", e.what());
    }
    Q_EMIT audit_finished();
}

} // namespace orvane
