#include "app/modules/weftline/snmp_tables.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

Oid under(const Oid& root, std::initializer_list<quint32> rest)
{
    Oid oid = root;
    oid.insert(oid.end(), rest);
    return oid;
}

SnmpValue integer(Oid oid, qint64 value)
{
    return {std::move(oid), SnmpValue::Type::integer, value, {}};
}

SnmpValue octets(Oid oid, QByteArray value)
{
    return {std::move(oid), SnmpValue::Type::octets, 0, std::move(value)};
}

TEST(SnmpTablesTest, ForwardingTablesGiveTheMacsOfEachPort)
{
    const std::vector<SnmpValue> fdb = {
        integer(under(DOT1D_TP_FDB_PORT, {2, 0, 0, 0, 0, 0x30}), 7),
        integer(under(DOT1D_TP_FDB_PORT, {2, 0, 0, 0, 0, 0x01}), 1),
        integer(under(DOT1D_TP_FDB_PORT, {2, 0, 0, 0, 0, 0x02}), 0), // learned on no port
    };
    const std::vector<SnmpValue> qfdb = {
        integer(under(DOT1Q_TP_FDB_PORT, {10, 2, 0, 0, 0, 0, 0x20}), 1),
        integer(under(DOT1Q_TP_FDB_PORT, {20, 2, 0, 0, 0, 0, 0x30}), 7), // the same MAC on another VLAN
    };
    const SwitchReport report = parse_switch_tables(fdb, qfdb, {}, {});
    EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join("; ").toStdString();
    EXPECT_EQ(report.macs_by_port, (std::map<int, QStringList>{{1, {"02:00:00:00:00:01", "02:00:00:00:00:20"}},
                                                                {7, {"02:00:00:00:00:30"}}}));
}

TEST(SnmpTablesTest, LldpNeighboursGetTheirNameChassisMacAndManagementAddress)
{
    const std::vector<SnmpValue> remote = {
        integer(under(LLDP_REM_TABLE, {1, 4, 0, 3, 1}), 4), // chassis id subtype: MAC address
        octets(under(LLDP_REM_TABLE, {1, 5, 0, 3, 1}), QByteArray::fromHex("02000000a1a1")),
        octets(under(LLDP_REM_TABLE, {1, 9, 0, 3, 1}), "lobby-ap"),
        integer(under(LLDP_REM_TABLE, {1, 4, 0, 5, 2}), 7), // chassis id is a local name, not a MAC
        octets(under(LLDP_REM_TABLE, {1, 5, 0, 5, 2}), "abcdef"),
        octets(under(LLDP_REM_TABLE, {1, 9, 0, 5, 2}), "desk-switch"),
    };
    const std::vector<SnmpValue> addresses = {
        integer(under(LLDP_REM_MAN_ADDR_TABLE, {3, 0, 3, 1, 1, 4, 10, 1, 0, 40}), 2),
        integer(under(LLDP_REM_MAN_ADDR_TABLE, {3, 0, 5, 2, 2, 16, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 2),
    };
    const SwitchReport report = parse_switch_tables({}, {}, remote, addresses);
    EXPECT_EQ(report.neighbours, (std::vector<LldpNeighbour>{{3, "lobby-ap", "02:00:00:00:a1:a1", "10.1.0.40"},
                                                             {5, "desk-switch", "", ""}}));
}

TEST(SnmpTablesTest, RepliesThatMakeNoSenseAreLeftOutAndCounted)
{
    const std::vector<SnmpValue> fdb = {
        integer(under(DOT1D_TP_FDB_PORT, {2, 0, 0, 0, 0}), 1),              // five bytes of MAC
        integer(under(DOT1D_TP_FDB_PORT, {2, 0, 0, 0, 0, 300}), 1),         // a byte above 255
        octets(under(DOT1D_TP_FDB_PORT, {2, 0, 0, 0, 0, 1}), "7"),          // a port that is text
        integer(under(DOT1D_TP_FDB_PORT, {2, 0, 0, 0, 0, 2}), -4),          // a negative port
        integer(under(DOT1D_TP_FDB_PORT, {2, 0, 0, 0, 0, 3}), 1LL << 40),   // a port beyond reason
        integer(Oid{1, 3, 6, 1, 2, 1, 1, 5, 0}, 1),                          // outside the table
        integer(under(DOT1D_TP_FDB_PORT, {2, 0, 0, 0, 0, 9}), 4),           // the one good entry
    };
    QByteArray control_name("bad\x01name", 8);
    const std::vector<SnmpValue> remote = {
        octets(under(LLDP_REM_TABLE, {1, 9, 0, 1}), "short index"),
        octets(under(LLDP_REM_TABLE, {1, 9, 0, 2, 1}), control_name),
        octets(under(LLDP_REM_TABLE, {1, 9, 0, 3, 1}), QByteArray(5000, 'x')),
    };
    const SwitchReport report = parse_switch_tables(fdb, {}, remote, {});
    EXPECT_EQ(report.macs_by_port, (std::map<int, QStringList>{{4, {"02:00:00:00:00:09"}}}));
    ASSERT_EQ(report.neighbours.size(), 1u) << "the name with a control character is no name";
    EXPECT_EQ(report.neighbours[0].name.size(), 255);
    EXPECT_EQ(report.problems, QStringList{"7 entries that make no sense were left out"});
}

// Replies from a script: each subtree's rows, or an error.
class RecordedWalker final : public SnmpWalker {
public:
    std::map<Oid, std::vector<SnmpValue>> rows;
    QString error;
    std::vector<Oid> asked;

    std::vector<SnmpValue> walk(const SnmpAgent&, const Oid& root, int limit, QString& failure) override
    {
        asked.push_back(root);
        failure = error;
        std::vector<SnmpValue> result = rows[root];
        if (static_cast<int>(result.size()) > limit)
            result.resize(limit);
        return result;
    }
};

TEST(SnmpTablesTest, AnAgentThatDoesNotAnswerIsAskedOnceAndNamedInTheProblems)
{
    RecordedWalker silent;
    silent.error = QStringLiteral("10.0.0.2: no answer to SNMP (community or address wrong?)");
    const SwitchReport report = read_switch(silent, {1, "10.0.0.2", 161, "public"});
    EXPECT_EQ(silent.asked.size(), 1u);
    EXPECT_EQ(report.problems, QStringList{silent.error});

    RecordedWalker flood;
    for (int i = 0; i < MAX_SNMP_ROWS + 10; ++i)
        flood.rows[DOT1D_TP_FDB_PORT].push_back(integer(under(DOT1D_TP_FDB_PORT, {2, 0, 0, static_cast<quint32>(i >> 16 & 255), static_cast<quint32>(i >> 8 & 255), static_cast<quint32>(i & 255)}), 1 + i % 48));
    const SwitchReport big = read_switch(flood, {1, "10.0.0.3", 161, "public"});
    EXPECT_EQ(flood.asked.size(), 4u);
    EXPECT_TRUE(big.problems.contains(QStringLiteral("10.0.0.3: only the first 50000 entries of 1.3.6.1.2.1.17.4.3.1.2 were read")))
        << big.problems.join("; ").toStdString();
}

} // namespace
} // namespace orvane
