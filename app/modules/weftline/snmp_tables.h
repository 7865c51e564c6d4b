#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <map>
#include <vector>

namespace orvane {

using Oid = std::vector<quint32>;

// A switch or router that answers SNMP: where, and with which read-only community (version 2c).
struct SnmpAgent {
    qint64 id = 0; // 0 until stored
    QString address;
    int port = 161;
    QString community;

    bool operator==(const SnmpAgent&) const = default;
};

// One variable of a reply.
struct SnmpValue {
    enum class Type { integer, octets, other };
    Oid oid;
    Type type = Type::other;
    qint64 integer = 0;
    QByteArray octets;
};

// Reads a subtree of an agent. The seam the map builder uses; tests give it recorded replies.
class SnmpWalker {
public:
    virtual ~SnmpWalker() = default;
    // The variables under `root` in the agent's order, at most `limit`. Sets `error` (for the user) when the agent
    // cannot be read; what came before a failure is still returned.
    virtual std::vector<SnmpValue> walk(const SnmpAgent& agent, const Oid& root, int limit, QString& error) = 0;
};

// A neighbour that a device announces over LLDP.
struct LldpNeighbour {
    int local_port = 0;
    QString name;
    QString mac; // the chassis id when it is a MAC address
    QString ip;  // the first IPv4 management address

    bool operator==(const LldpNeighbour&) const = default;
};

// What an agent tells of its ports: the addresses its bridge learned on each, and its LLDP neighbours.
struct SwitchReport {
    std::map<int, QStringList> macs_by_port; // lower-case MACs, each port's list ascending
    std::vector<LldpNeighbour> neighbours;
    QStringList problems; // for the user: unreadable agents, replies that were cut or made no sense
};

// The subtrees read: the bridge forwarding table (plain and per VLAN) and LLDP's remote systems and their
// management addresses.
extern const Oid DOT1D_TP_FDB_PORT;
extern const Oid DOT1Q_TP_FDB_PORT;
extern const Oid LLDP_REM_TABLE;
extern const Oid LLDP_REM_MAN_ADDR_TABLE;

// At most this many variables per subtree; a switch of a small network holds far fewer.
inline constexpr int MAX_SNMP_ROWS = 50'000;

// Builds the report from the variables of the four subtrees. Variables that are not what the table defines
// (wrong type, an index that is not a MAC, a port out of range, text that is not text) are left out and counted.
SwitchReport parse_switch_tables(const std::vector<SnmpValue>& fdb, const std::vector<SnmpValue>& qfdb,
                                 const std::vector<SnmpValue>& lldp_remote,
                                 const std::vector<SnmpValue>& lldp_addresses);

// Walks the four subtrees of one agent and parses them.
SwitchReport read_switch(SnmpWalker& walker, const SnmpAgent& agent);

// "1.3.6.1..." for messages and tests.
QString oid_text(const Oid& oid);

} // namespace orvane
