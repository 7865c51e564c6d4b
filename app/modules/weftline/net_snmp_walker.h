#pragma once

#include "app/modules/weftline/snmp_tables.h"

namespace orvane {

// SNMP version 2c over net-snmp's single-session API (safe to use from several threads, one session each): bulk
// requests, each answered within TIMEOUT_MS or tried once more. A walk ends at the subtree's end, at `limit`, at
// an agent's error, or when the agent sends names out of order (a loop that would never end).
class NetSnmpWalker final : public SnmpWalker {
public:
    static constexpr int TIMEOUT_MS = 1000;
    static constexpr int RETRIES = 1;
    static constexpr int REPETITIONS = 32;

    std::vector<SnmpValue> walk(const SnmpAgent& agent, const Oid& root, int limit, QString& error) override;
};

} // namespace orvane
