#pragma once

#include "app/modules/bulwarx/finding.h"
#include "app/modules/bulwarx/ssh_kex.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

namespace orvane {

struct SshAuditResult {
    bool speaks_ssh = false;
    bool completed = false;
    std::optional<SshBanner> banner;
    std::optional<KexInit> offer;
    std::optional<int> gex_bits; // the group a group exchange gave, when the server offers one
    std::vector<Finding> findings;
    int connections = 0;
    QString error;
};

// The SSH checks of address:port: the server's banner and key exchange offer, graded, and when it offers a group
// exchange, the size of the group it gives. Nothing is authenticated. At most MAX_CONNECTIONS connections,
// `spacing` apart (servers that penalise rapid unauthenticated connections, such as OpenSSH's PerSourcePenalties,
// let that many through), within the deadline. already_used: connections made to the port just before (to learn
// what it speaks), which count against the limit and are spaced from too.
SshAuditResult audit_ssh(const QString& address, int port, const std::atomic<bool>& running,
                         std::chrono::steady_clock::time_point deadline,
                         std::chrono::milliseconds spacing = std::chrono::milliseconds(1000), int already_used = 0);

inline constexpr int SSH_MAX_CONNECTIONS = 3;
// What the checks say they are.
inline constexpr const char* SSH_CLIENT_BANNER = "SSH-2.0-Orvane_Bulwarx\r\n";

} // namespace orvane
