#include "app/modules/weftline/route_tracer.h"

#include "app/core/logger.h"
#include "app/modules/weftline/map_graph.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace orvane {

namespace {

// What came back for one probe.
struct Answer {
    QString from;
    bool final = false; // the path ends here: the target, or a router that says it cannot go on
};

class Socket final {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)) {}
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The destination port names the probe's TTL: the answer quotes it back.
int port_of(int ttl)
{
    return UdpRouteTracer::BASE_PORT + ttl - 1;
}

// Reads every queued ICMP answer into answers[(target, ttl)].
void drain_errors(int fd, std::map<std::pair<quint32, int>, Answer>& answers)
{
    for (;;) {
        char data[64];
        char control[512];
        sockaddr_in original{};
        iovec io{data, sizeof data};
        msghdr message{};
        message.msg_name = &original;
        message.msg_namelen = sizeof original;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
            return; // EAGAIN: nothing more queued
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
                continue;
            const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            if (error->ee_origin != SO_EE_ORIGIN_ICMP)
                continue;
            const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
            if (offender->sin_family != AF_INET)
                continue;
            const int ttl = ntohs(original.sin_port) - UdpRouteTracer::BASE_PORT + 1;
            if (ttl < 1 || ttl > UdpRouteTracer::MAX_HOPS)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &offender->sin_addr, text, sizeof text);
            Answer answer;
            answer.from = QString::fromLatin1(text);
            constexpr int TIME_EXCEEDED = 11;
            answer.final = error->ee_type != TIME_EXCEEDED;
            answers[{ntohl(original.sin_addr.s_addr), ttl}] = answer;
        }
    }
}

} // namespace

std::vector<TracePath> UdpRouteTracer::trace(const QStringList& targets, const std::atomic<bool>& running)
{
    std::vector<TracePath> paths;
    std::vector<quint32> addresses;
    for (const QString& target : targets) {
        paths.push_back({target, {}, false});
        addresses.push_back(ipv4_value(target).value_or(0));
    }
    Socket socket;
    const int on = 1;
    if (socket.fd() < 0 || ::setsockopt(socket.fd(), SOL_IP, IP_RECVERR, &on, sizeof on) != 0) {
        LOG_ERROR("Error tracing routes: cannot open a UDP socket: {}", std::strerror(errno));
        return paths;
    }
    std::map<std::pair<quint32, int>, Answer> answers;
    // The first TTL at which a target's path ended, as known so far.
    const auto end_of = [&](quint32 address) {
        for (int ttl = 1; ttl <= MAX_HOPS; ++ttl) {
            const auto found = answers.find({address, ttl});
            if (found != answers.end() && found->second.final)
                return ttl;
        }
        return MAX_HOPS + 1;
    };
    static const char payload[] = "orvane";
    for (int round = 0; round < PROBES_PER_HOP && running.load(); ++round) {
        int sent = 0;
        for (quint32 address : addresses) {
            if (address == 0)
                continue;
            const int end = end_of(address);
            for (int ttl = 1; ttl <= MAX_HOPS && ttl <= end; ++ttl) {
                if (answers.contains({address, ttl}))
                    continue;
                sockaddr_in destination{};
                destination.sin_family = AF_INET;
                destination.sin_addr.s_addr = htonl(address);
                destination.sin_port = htons(static_cast<quint16>(port_of(ttl)));
                ::setsockopt(socket.fd(), SOL_IP, IP_TTL, &ttl, sizeof ttl);
                if (::sendto(socket.fd(), payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&destination),
                             sizeof destination) >= 0)
                    ++sent;
                else
                    drain_errors(socket.fd(), answers); // a local error (no route) also lands on the queue
            }
        }
        if (sent == 0)
            break;
        QElapsedTimer waited;
        waited.start();
        while (running.load() && waited.elapsed() < ROUND_WAIT_MS) {
            pollfd entry{socket.fd(), POLLERR, 0};
            ::poll(&entry, 1, static_cast<int>(std::min<qint64>(50, ROUND_WAIT_MS - waited.elapsed())));
            drain_errors(socket.fd(), answers);
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (addresses[i] == 0)
            continue;
        const int end = end_of(addresses[i]);
        for (int ttl = 1; ttl <= std::min(end, MAX_HOPS); ++ttl) {
            const auto found = answers.find({addresses[i], ttl});
            paths[i].hops.push_back(found == answers.end() ? std::nullopt : std::optional(found->second.from));
        }
        paths[i].reached = end <= MAX_HOPS && paths[i].hops.back() == paths[i].target;
        // Silent hops after the last answer say nothing about the path.
        while (!paths[i].hops.empty() && !paths[i].hops.back())
            paths[i].hops.pop_back();
    }
    return paths;
}

} // namespace orvane
