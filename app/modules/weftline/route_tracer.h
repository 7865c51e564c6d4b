#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace orvane {

// The path to one address: hops[i] is who answered at TTL i + 1 (none for a hop that stayed silent). When
// `reached`, the last hop is the target itself.
struct TracePath {
    QString target;
    std::vector<std::optional<QString>> hops;
    bool reached = false;

    bool operator==(const TracePath&) const = default;
};

// Finds the routers on the way to addresses. The seam the map builder uses; tests give it recorded paths.
class RouteTracer {
public:
    virtual ~RouteTracer() = default;
    // One path per target, in the order given. Returns early, with what it has, once `running` is cleared.
    virtual std::vector<TracePath> trace(const QStringList& targets, const std::atomic<bool>& running) = 0;
};

// TTL-limited UDP datagrams to unused high ports from one unprivileged socket; the ICMP answers (time exceeded
// from each router, port unreachable from the target) come back on the socket's error queue. Every hop of every
// target is probed at once, up to PROBES_PER_HOP rounds for hops still silent, each round waiting ROUND_WAIT_MS,
// so a whole trace ends within a second however many hops stay silent.
class UdpRouteTracer final : public RouteTracer {
public:
    static constexpr int MAX_HOPS = 12;
    static constexpr int PROBES_PER_HOP = 3;
    static constexpr int ROUND_WAIT_MS = 300;
    static constexpr int BASE_PORT = 33434;

    std::vector<TracePath> trace(const QStringList& targets, const std::atomic<bool>& running) override;
};

} // namespace orvane
