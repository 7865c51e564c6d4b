#include "app/modules/echolark/netbios_status.h"

#include "app/modules/echolark/name_wire.h"
#include "tests/support/wire_writer.h"

#include <QList>

#include <gtest/gtest.h>

#include <functional>

namespace orvane {
namespace {

using test::put_u16;
using test::WireWriter;

constexpr std::uint16_t ID = 0x4E42;
constexpr std::uint16_t TYPE_NBSTAT = 0x0021;
constexpr std::uint16_t UNIQUE = 0x0400; // active
constexpr std::uint16_t GROUP = 0x8400;

// Offsets in a reply that repeats the full name and echoes no question.
constexpr qsizetype RR_TYPE = 46;
constexpr qsizetype RR_CLASS = 48;
constexpr qsizetype RDLENGTH = 54;
constexpr qsizetype NUM_NAMES = 56;

struct NodeName {
    QByteArray name;
    std::uint8_t suffix;
    std::uint16_t flags;
};

// As Windows answers: the workgroup, a server name for an alias and the machine's own names.
const QList<NodeName> OFFICE_PC = {{"WORKGROUP", 0x00, GROUP},
                                   {"NAS-ALIAS", 0x20, UNIQUE},
                                   {"OFFICE-PC", 0x00, UNIQUE},
                                   {"WORKGROUP", 0x1E, GROUP},
                                   {"OFFICE-PC", 0x20, UNIQUE}};

QByteArray star_name()
{
    return netbios_status_request(0).sliced(NAME_HEADER_SIZE, 34);
}

// The names, then the statistics that start with the MAC address.
QByteArray node_status_rdata(const QList<NodeName>& names, char pad = ' ')
{
    WireWriter rdata;
    rdata.u8(static_cast<unsigned>(names.size()));
    for (const NodeName& n : names)
        rdata.bytes(n.name.leftJustified(15, pad, true)).u8(n.suffix).u16(n.flags);
    return rdata.bytes(QByteArray::fromHex("00155d010203")).bytes(QByteArray(40, '\0')).data();
}

QByteArray node_status_reply(const QList<NodeName>& names = OFFICE_PC, bool echo_question = false, char pad = ' ')
{
    WireWriter reply;
    if (echo_question)
        reply.header(ID, 0x8400, 1, 1).bytes(star_name()).u16(TYPE_NBSTAT).u16(CLASS_IN).pointer(NAME_HEADER_SIZE);
    else
        reply.header(ID, 0x8400, 0, 1).bytes(star_name());
    return reply.record(TYPE_NBSTAT, CLASS_IN, 0, node_status_rdata(names, pad)).data();
}

TEST(NetbiosStatusRequest, IsTheNodeStatusQueryForStar)
{
    const QByteArray expected = QByteArray::fromHex("beef 0000 0001 0000 0000 0000 20")
        + QByteArray("CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA") + QByteArray::fromHex("00 0021 0001");
    EXPECT_EQ(netbios_status_request(0xBEEF), expected);
    EXPECT_EQ(expected.size(), 50);
}

struct GoodReply {
    const char* what;
    QByteArray reply;
    const char* name;
};

class ParseNetbiosStatusGood : public ::testing::TestWithParam<GoodReply> {};

TEST_P(ParseNetbiosStatusGood, GivesTheWorkstationName)
{
    const GoodReply& c = GetParam();
    EXPECT_EQ(parse_netbios_status(c.reply, ID), QString::fromUtf8(c.name)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNetbiosStatusGood,
    ::testing::Values(GoodReply{"full name, group and server names first", node_status_reply(), "OFFICE-PC"},
                      GoodReply{"pointer to the echoed question", node_status_reply(OFFICE_PC, true), "OFFICE-PC"},
                      GoodReply{"padded with NULs", node_status_reply(OFFICE_PC, false, '\0'), "OFFICE-PC"},
                      GoodReply{"fifteen characters", node_status_reply({{"ABCDEFGHIJKLMNO", 0x00, UNIQUE}}),
                                "ABCDEFGHIJKLMNO"},
                      GoodReply{"UTF-8 with an inner blank", node_status_reply({{"BÜRO PC", 0x00, UNIQUE}}),
                                "BÜRO PC"}));

struct BadReply {
    const char* what;
    std::function<QByteArray()> make;
};

// The good reply with one change.
std::function<QByteArray()> changed(std::function<void(QByteArray&)> change)
{
    return [change] {
        QByteArray reply = node_status_reply();
        change(reply);
        return reply;
    };
}

std::function<QByteArray()> with_names(QList<NodeName> names)
{
    return [names] { return node_status_reply(names); };
}

class ParseNetbiosStatusBad : public ::testing::TestWithParam<BadReply> {};

TEST_P(ParseNetbiosStatusBad, GivesNothing)
{
    const BadReply& c = GetParam();
    EXPECT_EQ(parse_netbios_status(c.make(), ID), std::nullopt) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Header, ParseNetbiosStatusBad,
    ::testing::Values(BadReply{"another transaction id", changed([](QByteArray& r) { put_u16(r, 0, ID + 1); })},
                      BadReply{"a query, not a response", changed([](QByteArray& r) { put_u16(r, 2, 0x0400); })},
                      BadReply{"an error code", changed([](QByteArray& r) { put_u16(r, 2, 0x8403); })},
                      BadReply{"another opcode", changed([](QByteArray& r) { put_u16(r, 2, 0xA800); })},
                      BadReply{"no answer", changed([](QByteArray& r) { put_u16(r, 6, 0); })},
                      BadReply{"questions beyond the data", changed([](QByteArray& r) { put_u16(r, 4, 0xFFFF); })}));

INSTANTIATE_TEST_SUITE_P(
    Record, ParseNetbiosStatusBad,
    ::testing::Values(
        BadReply{"a name query answer", changed([](QByteArray& r) { put_u16(r, RR_TYPE, 0x0020); })},
        BadReply{"another class", changed([](QByteArray& r) { put_u16(r, RR_CLASS, 0x0003); })},
        BadReply{"RDLENGTH beyond the packet",
                 changed([](QByteArray& r) { put_u16(r, RDLENGTH, static_cast<unsigned>(r.size())); })},
        BadReply{"RDLENGTH zero", changed([](QByteArray& r) { put_u16(r, RDLENGTH, 0); })},
        BadReply{"NUM_NAMES beyond the data", changed([](QByteArray& r) { r[NUM_NAMES] = char(0xFF); })},
        BadReply{"names cut short by RDLENGTH", changed([](QByteArray& r) { put_u16(r, RDLENGTH, 1 + 2 * 18); })},
        BadReply{"reserved label type", changed([](QByteArray& r) { r[12] = 0x60; })},
        BadReply{"pointer to itself", changed([](QByteArray& r) { put_u16(r, 12, 0xC00C); })},
        BadReply{"pointer forward", changed([](QByteArray& r) { put_u16(r, 12, 0xC000 | RR_TYPE); })},
        BadReply{"pointer into the header", changed([](QByteArray& r) { put_u16(r, 12, 0xC002); })},
        BadReply{"pointer beyond the packet", changed([](QByteArray& r) { put_u16(r, 12, 0xFFFF); })},
        BadReply{"name over 255 bytes", [] {
                     const QByteArray label(63, 'A');
                     return WireWriter()
                         .header(ID, 0x8400, 0, 1)
                         .name(label + '.' + label + '.' + label + '.' + label + '.' + label)
                         .record(TYPE_NBSTAT, CLASS_IN, 0, node_status_rdata(OFFICE_PC))
                         .data();
                 }}));

INSTANTIATE_TEST_SUITE_P(
    Names, ParseNetbiosStatusBad,
    ::testing::Values(
        BadReply{"not UTF-8", with_names({{"OFFICE\xC3(PC", 0x00, UNIQUE}})},
        BadReply{"a control character", with_names({{"OFFICE\aPC", 0x00, UNIQUE}})},
        BadReply{"a NUL inside", with_names({{QByteArray("OFF\0CE", 6), 0x00, UNIQUE}})},
        BadReply{"a backslash", with_names({{"OFFICE\\PC", 0x00, UNIQUE}})},
        BadReply{"blank", with_names({{"", 0x00, UNIQUE}})},
        BadReply{"no unique name with suffix 00", with_names({{"WORKGROUP", 0x00, GROUP}, {"OFFICE-PC", 0x20, UNIQUE}})},
        BadReply{"the first workstation name is refused, not passed over",
                 with_names({{"\x1b[31m", 0x00, UNIQUE}, {"OFFICE-PC", 0x00, UNIQUE}})}));

TEST(ParseNetbiosStatus, GivesNothingForATruncatedReply)
{
    for (const bool echo_question : {false, true}) {
        const QByteArray reply = node_status_reply(OFFICE_PC, echo_question);
        ASSERT_TRUE(parse_netbios_status(reply, ID));
        for (qsizetype length = 0; length < reply.size(); ++length)
            EXPECT_EQ(parse_netbios_status(reply.first(length), ID), std::nullopt) << length << " bytes";
    }
}

} // namespace
} // namespace orvane
