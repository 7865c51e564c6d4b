#include "app/modules/bulwarx/ssh_audit.h"

#include "app/core/text.h"
#include "app/modules/bulwarx/ssh_grading.h"
#include "app/modules/pagethrum/probe_connection.h"

namespace orvane {

namespace {

constexpr std::size_t MAX_READ = 64 * 1024;

struct Exchange {
    ProbeStep step;
    std::optional<SshBanner> banner;
    std::optional<KexInit> offer;
    std::optional<int> gex_bits;
    bool garbage = false; // the peer answered, but not as an SSH server
    QString problem;
};

// Reads until `done` says the buffer holds what it waits for, or the peer fails, or there is garbage.
template <class Done>
ProbeStep read_until(int fd, std::string& buffer, const ProbeClock& limits, Done done)
{
    for (;;) {
        if (done())
            return {};
        const ProbeStep step = receive_some(fd, buffer, MAX_READ, limits);
        if (step.outcome != ProbeOutcome::ok)
            return done() ? ProbeStep{} : step;
    }
}

// One connection: identification lines both ways, then the server's KEXINIT; with ask_group, our own KEXINIT
// offering only that group exchange method and a request for a group.
Exchange exchange(const QString& address, int port, const ProbeClock& limits, const std::string& ask_group = {})
{
    Exchange result;
    UniqueFd fd;
    result.step = connect_probe_socket(address.toStdString(), port, true, limits, fd);
    if (result.step.outcome != ProbeOutcome::ok)
        return result;
    if (result.step = send_all(fd.get(), SSH_CLIENT_BANNER, limits); result.step.outcome != ProbeOutcome::ok)
        return result;

    std::string buffer;
    BannerReading banner;
    result.step = read_until(fd.get(), buffer, limits, [&] {
        banner = read_ssh_banner(buffer);
        return banner.status != BannerReading::Status::need_more;
    });
    if (banner.status != BannerReading::Status::found) {
        result.garbage = banner.status == BannerReading::Status::malformed;
        result.problem = QString::fromStdString(banner.problem);
        return result;
    }
    result.banner = banner.banner;
    if (banner.banner.protocol.startsWith(QLatin1String("1.")) && banner.banner.protocol != QLatin1String("1.99"))
        return result; // protocol 1 only: no KEXINIT follows
    buffer.erase(0, banner.consumed);

    // The next packet that is not an ignore or debug message.
    const auto next_payload = [&](std::string& payload) {
        PacketReading packet;
        for (;;) {
            result.step = read_until(fd.get(), buffer, limits, [&] {
                packet = read_ssh_packet(buffer);
                return packet.status != PacketReading::Status::need_more;
            });
            if (packet.status != PacketReading::Status::complete) {
                result.garbage = packet.status == PacketReading::Status::malformed;
                result.problem = QString::fromStdString(packet.problem);
                return false;
            }
            buffer.erase(0, packet.consumed);
            const auto type = static_cast<unsigned char>(packet.payload.empty() ? 0 : packet.payload[0]);
            if (type != 2 && type != 4) {
                payload = std::move(packet.payload);
                return true;
            }
        }
    };
    std::string payload;
    if (!next_payload(payload))
        return result;
    std::string problem;
    result.offer = parse_kexinit(payload, &problem);
    if (!result.offer) {
        result.garbage = true;
        result.problem = QString::fromStdString(problem);
        return result;
    }
    if (ask_group.empty())
        return result;

    KexInit mine = *result.offer;
    mine.kex = {ask_group};
    mine.first_kex_follows = false;
    result.step = send_all(fd.get(), build_ssh_packet(build_kexinit(mine)) + build_ssh_packet(build_gex_request(1024, 1024, 8192)), limits);
    if (result.step.outcome != ProbeOutcome::ok || !next_payload(payload))
        return result;
    result.gex_bits = parse_gex_group_bits(payload);
    return result;
}

} // namespace

SshAuditResult audit_ssh(const QString& address, int port, const std::atomic<bool>& running,
                         std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds spacing,
                         int already_used)
{
    SshAuditResult result;
    result.connections = already_used;
    const ProbeClock limits(running, deadline);
    Exchange first;
    while (result.connections < SSH_MAX_CONNECTIONS) {
        if (result.connections > 0 && !limits.pause(spacing))
            break;
        ++result.connections;
        first = exchange(address, port, limits);
        // A connection refused or cut before the offer may be a server busy with others (MaxStartups): once more.
        if (first.offer || first.garbage || first.step.outcome == ProbeOutcome::stopped
            || (first.banner && !first.offer) || result.connections >= SSH_MAX_CONNECTIONS - 1)
            break;
    }
    result.banner = first.banner;
    result.offer = first.offer;
    if (!first.banner) {
        result.error = first.garbage ? QStringLiteral("not an SSH server: ") + first.problem
                                     : QString::fromStdString(first.step.text);
        return result;
    }
    result.speaks_ssh = true;
    bool complete = first.offer.has_value() || first.banner->protocol.startsWith(QLatin1String("1."));

    if (first.offer && offers_group_exchange(*first.offer) && result.connections < SSH_MAX_CONNECTIONS) {
        std::string method;
        for (const std::string& name : first.offer->kex) {
            if (name.rfind("diffie-hellman-group-exchange-", 0) == 0 && (method.empty() || name.find("sha256") != std::string::npos))
                method = name;
        }
        if (limits.pause(spacing)) {
            ++result.connections;
            const Exchange group = exchange(address, port, limits, method);
            result.gex_bits = group.gex_bits;
            complete = complete && group.gex_bits.has_value();
        } else {
            complete = false;
        }
    }
    if (first.offer)
        result.findings = grade_ssh(*first.banner, *first.offer, result.gex_bits, address, port, timestamp_now());
    else
        result.findings = grade_ssh(*first.banner, KexInit{}, std::nullopt, address, port, timestamp_now());
    result.completed = complete && !limits.stopped();
    return result;
}

} // namespace orvane
