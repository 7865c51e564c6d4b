#pragma once

#include "app/modules/bulwarx/finding.h"
#include "app/modules/bulwarx/ssh_kex.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Why one offered algorithm is weak, and how much.
struct WeakAlgorithm {
    Severity severity;
    QString reason;
};

// The grading tables: none for an algorithm that is fine.
std::optional<WeakAlgorithm> weak_kex(const std::string& name);
std::optional<WeakAlgorithm> weak_host_key(const std::string& name);
std::optional<WeakAlgorithm> weak_cipher(const std::string& name);
std::optional<WeakAlgorithm> weak_mac(const std::string& name);

// Findings of an SSH server on device:port from its banner, its key exchange offer and the size of the group it
// gave for a group exchange (when asked). seen_at: the timestamp text of the check.
std::vector<Finding> grade_ssh(const SshBanner& banner, const KexInit& offer, std::optional<int> gex_bits,
                               const QString& device, int port, const QString& seen_at);

// True when the offer has one of the diffie-hellman-group-exchange methods.
bool offers_group_exchange(const KexInit& offer);

} // namespace orvane
