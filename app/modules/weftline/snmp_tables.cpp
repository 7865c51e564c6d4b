#include "app/modules/weftline/snmp_tables.h"

#include <algorithm>

namespace orvane {

const Oid DOT1D_TP_FDB_PORT{1, 3, 6, 1, 2, 1, 17, 4, 3, 1, 2};
const Oid DOT1Q_TP_FDB_PORT{1, 3, 6, 1, 2, 1, 17, 7, 1, 2, 2, 1, 2};
const Oid LLDP_REM_TABLE{1, 0, 8802, 1, 1, 2, 1, 4, 1, 1};
const Oid LLDP_REM_MAN_ADDR_TABLE{1, 0, 8802, 1, 1, 2, 1, 4, 2, 1};

namespace {

constexpr int MAX_PORT = 1'000'000;
constexpr qsizetype MAX_NAME = 255;

bool has_prefix(const Oid& oid, const Oid& prefix)
{
    return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

// Six sub-identifiers of 0..255 from `from` on, as a MAC text; empty when they are not that.
QString mac_from_index(const Oid& oid, std::size_t from)
{
    if (oid.size() != from + 6)
        return {};
    QStringList parts;
    for (std::size_t i = from; i < oid.size(); ++i) {
        if (oid[i] > 255)
            return {};
        parts << QStringLiteral("%1").arg(oid[i], 2, 16, QLatin1Char('0'));
    }
    return parts.join(QLatin1Char(':'));
}

QString mac_from_bytes(const QByteArray& bytes)
{
    if (bytes.size() != 6)
        return {};
    return QString::fromLatin1(bytes.toHex(':'));
}

// Printable text of at most MAX_NAME characters, or empty when it is not text.
QString display_text(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes.left(MAX_NAME)).trimmed();
    const bool printable = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    return printable ? text : QString();
}

// Adds the learned MACs of a forwarding table whose MAC index starts at `mac_at`.
int add_fdb(const std::vector<SnmpValue>& rows, const Oid& root, std::size_t mac_at,
            std::map<int, QStringList>& macs_by_port)
{
    int bad = 0;
    for (const SnmpValue& row : rows) {
        const QString mac = has_prefix(row.oid, root) ? mac_from_index(row.oid, mac_at) : QString();
        if (mac.isEmpty() || row.type != SnmpValue::Type::integer || row.integer < 0 || row.integer > MAX_PORT) {
            ++bad;
            continue;
        }
        if (row.integer == 0)
            continue; // learned, but on no port (the switch's own or a stale entry)
        macs_by_port[static_cast<int>(row.integer)] << mac;
    }
    return bad;
}

} // namespace

QString oid_text(const Oid& oid)
{
    QStringList parts;
    for (quint32 part : oid)
        parts << QString::number(part);
    return parts.join(QLatin1Char('.'));
}

SwitchReport parse_switch_tables(const std::vector<SnmpValue>& fdb, const std::vector<SnmpValue>& qfdb,
                                 const std::vector<SnmpValue>& lldp_remote,
                                 const std::vector<SnmpValue>& lldp_addresses)
{
    SwitchReport report;
    int bad = add_fdb(fdb, DOT1D_TP_FDB_PORT, DOT1D_TP_FDB_PORT.size(), report.macs_by_port);
    // dot1qTpFdbPort is indexed by the VLAN, then the MAC.
    bad += add_fdb(qfdb, DOT1Q_TP_FDB_PORT, DOT1Q_TP_FDB_PORT.size() + 1, report.macs_by_port);
    for (auto& [port, macs] : report.macs_by_port) {
        macs.sort();
        macs.removeDuplicates();
    }

    // lldpRemEntry: column, timeMark, localPortNum, index. Columns 4/5 chassis id subtype/id, 9 system name.
    std::map<std::tuple<quint32, quint32, quint32>, LldpNeighbour> remote;
    std::map<std::tuple<quint32, quint32, quint32>, qint64> chassis_subtype;
    const std::size_t base = LLDP_REM_TABLE.size();
    for (const SnmpValue& row : lldp_remote) {
        if (!has_prefix(row.oid, LLDP_REM_TABLE) || row.oid.size() != base + 5 || row.oid[base] != 1
            || row.oid[base + 3] > MAX_PORT) {
            ++bad;
            continue;
        }
        const auto key = std::tuple(row.oid[base + 2], row.oid[base + 3], row.oid[base + 4]);
        LldpNeighbour& neighbour = remote[key];
        neighbour.local_port = static_cast<int>(row.oid[base + 3]);
        const quint32 column = row.oid[base + 1];
        if (column == 4 && row.type == SnmpValue::Type::integer)
            chassis_subtype[key] = row.integer;
        else if (column == 5 && row.type == SnmpValue::Type::octets)
            neighbour.mac = mac_from_bytes(row.octets);
        else if (column == 9 && row.type == SnmpValue::Type::octets)
            neighbour.name = display_text(row.octets);
    }
    // lldpRemManAddrEntry: column, timeMark, localPortNum, index, address subtype, length, address bytes.
    const std::size_t abase = LLDP_REM_MAN_ADDR_TABLE.size();
    for (const SnmpValue& row : lldp_addresses) {
        if (!has_prefix(row.oid, LLDP_REM_MAN_ADDR_TABLE) || row.oid.size() < abase + 7) {
            ++bad;
            continue;
        }
        const auto key = std::tuple(row.oid[abase + 1], row.oid[abase + 2], row.oid[abase + 3]);
        const quint32 subtype = row.oid[abase + 4];
        const quint32 length = row.oid[abase + 5];
        if (subtype != 1 || length != 4 || row.oid.size() != abase + 10)
            continue; // not IPv4
        const auto found = remote.find(key);
        if (found == remote.end() || !found->second.ip.isEmpty())
            continue;
        QStringList octets;
        for (std::size_t i = abase + 6; i < abase + 10; ++i) {
            if (row.oid[i] > 255)
                break;
            octets << QString::number(row.oid[i]);
        }
        if (octets.size() == 4)
            found->second.ip = octets.join(QLatin1Char('.'));
        else
            ++bad;
    }
    for (auto& [key, neighbour] : remote) {
        const auto subtype = chassis_subtype.find(key);
        constexpr qint64 MAC_ADDRESS_SUBTYPE = 4;
        if (subtype == chassis_subtype.end() || subtype->second != MAC_ADDRESS_SUBTYPE)
            neighbour.mac.clear();
        if (!neighbour.name.isEmpty() || !neighbour.mac.isEmpty() || !neighbour.ip.isEmpty())
            report.neighbours.push_back(neighbour);
    }
    if (bad > 0)
        report.problems << QStringLiteral("%1 entries that make no sense were left out").arg(bad);
    return report;
}

SwitchReport read_switch(SnmpWalker& walker, const SnmpAgent& agent)
{
    std::vector<std::vector<SnmpValue>> tables;
    QStringList problems;
    for (const Oid* root : {&DOT1D_TP_FDB_PORT, &DOT1Q_TP_FDB_PORT, &LLDP_REM_TABLE, &LLDP_REM_MAN_ADDR_TABLE}) {
        QString error;
        tables.push_back(walker.walk(agent, *root, MAX_SNMP_ROWS, error));
        if (!error.isEmpty()) {
            problems << error;
            if (tables.back().empty() && tables.size() == 1)
                break; // the agent does not answer: no use asking for the rest
        }
        if (static_cast<int>(tables.back().size()) >= MAX_SNMP_ROWS)
            problems << QStringLiteral("%1: only the first %2 entries of %3 were read")
                            .arg(agent.address)
                            .arg(MAX_SNMP_ROWS)
                            .arg(oid_text(*root));
    }
    tables.resize(4);
    SwitchReport report = parse_switch_tables(tables[0], tables[1], tables[2], tables[3]);
    for (QString& problem : report.problems)
        problem = agent.address + QStringLiteral(": ") + problem;
    problems.append(report.problems);
    problems.removeDuplicates();
    report.problems = problems;
    return report;
}

} // namespace orvane
