#include "app/modules/echolark/ptr_reply.h"

#include "app/modules/echolark/name_wire.h"
#include "tests/support/wire_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvane {
namespace {

using test::put_u16;
using test::WireWriter;

constexpr std::uint32_t ADDRESS = 0xC0A80105; // 192.168.1.5
constexpr std::uint16_t ID = 0x1234;
constexpr std::uint16_t TYPE_A = 1;
constexpr std::uint16_t TYPE_CNAME = 5;
constexpr std::uint16_t CACHE_FLUSH_IN = 0x8001;
constexpr std::uint16_t MDNS_FLAGS = 0x8400;
constexpr std::uint16_t DNS_FLAGS = 0x8180;
const QByteArray REVERSE = "5.1.168.192.in-addr.arpa";

// Offsets in answered(): the echoed question, then one answer whose owner points back at it.
constexpr qsizetype QUESTION_TYPE = 38;
constexpr qsizetype QUESTION_CLASS = 40;
constexpr qsizetype OWNER = 42;
constexpr qsizetype ANSWER_TYPE = 44;
constexpr qsizetype ANSWER_CLASS = 46;
constexpr qsizetype RDLENGTH = 52;

QByteArray wire_name(QByteArrayView dotted)
{
    return WireWriter().name(dotted).data();
}

// As an mDNS responder answers a legacy unicast query: the question echoed, the cache-flush bit set.
QByteArray answered(const QByteArray& target = wire_name("printer.local"), std::uint16_t rr_class = CACHE_FLUSH_IN,
                    std::uint16_t flags = MDNS_FLAGS)
{
    return WireWriter()
        .header(ID, flags, 1, 1)
        .name(REVERSE)
        .u16(TYPE_PTR)
        .u16(CLASS_IN)
        .pointer(NAME_HEADER_SIZE)
        .record(TYPE_PTR, rr_class, 10, target)
        .data();
}

// An answer with no question, for the given owner.
QByteArray unasked(QByteArrayView owner, const QByteArray& target = wire_name("printer.local"))
{
    return WireWriter().header(ID, MDNS_FLAGS, 0, 1).name(owner).record(TYPE_PTR, CACHE_FLUSH_IN, 120, target).data();
}

// A classless delegation: the reverse name is a CNAME into the delegated zone, whose PTR comes next.
QByteArray delegated(QByteArrayView delegated_owner_label = "5.0-25")
{
    WireWriter reply;
    reply.header(ID, DNS_FLAGS, 1, 2).name(REVERSE).u16(TYPE_PTR).u16(CLASS_IN);
    reply.pointer(NAME_HEADER_SIZE).u16(TYPE_CNAME).u16(CLASS_IN).u32(3600);
    const QByteArray cname = WireWriter().labels(delegated_owner_label).pointer(NAME_HEADER_SIZE + 2).data();
    reply.u16(static_cast<unsigned>(cname.size()));
    const qsizetype cname_at = reply.size();
    reply.bytes(cname);
    return reply.pointer(cname_at).record(TYPE_PTR, CLASS_IN, 3600, wire_name("host.example.net")).data();
}

TEST(ReversePtrName, ReversesTheOctets)
{
    EXPECT_EQ(reverse_ptr_name(0x7F000001), "1.0.0.127.in-addr.arpa");
    EXPECT_EQ(reverse_ptr_name(ADDRESS), QString::fromLatin1(REVERSE));
    EXPECT_EQ(reverse_ptr_name(0), "0.0.0.0.in-addr.arpa");
    EXPECT_EQ(reverse_ptr_name(0xFFFFFFFF), "255.255.255.255.in-addr.arpa");
}

TEST(PtrQuery, AsksOnePtrQuestionWithoutRecursion)
{
    const QByteArray expected = QByteArray::fromHex("1234 0000 0001 0000 0000 0000")
        + QByteArray("\x01" "5\x01" "1\x03" "168\x03" "192\x07" "in-addr\x04" "arpa\x00", 26)
        + QByteArray::fromHex("000c 0001");
    EXPECT_EQ(ptr_query(ADDRESS, ID), expected);
}

struct GoodReply {
    const char* what;
    QByteArray reply;
    const char* name;
};

class ParsePtrReplyGood : public ::testing::TestWithParam<GoodReply> {};

TEST_P(ParsePtrReplyGood, GivesTheTarget)
{
    const GoodReply& c = GetParam();
    EXPECT_EQ(parse_ptr_reply(c.reply, ADDRESS, ID), QString::fromUtf8(c.name)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePtrReplyGood,
    ::testing::Values(
        GoodReply{"mDNS: cache-flush class, owner compressed", answered(), "printer.local"},
        GoodReply{"mDNS: no question echoed", unasked(REVERSE), "printer.local"},
        GoodReply{"DNS: question echoed, plain class", answered(wire_name("nas.example.lan"), CLASS_IN, DNS_FLAGS),
                  "nas.example.lan"},
        GoodReply{"owner in capitals", unasked("5.1.168.192.IN-ADDR.ARPA"), "printer.local"},
        GoodReply{"CNAME into a delegated zone, compressed", delegated(), "host.example.net"},
        GoodReply{"an unrelated record first",
                  WireWriter()
                      .header(ID, MDNS_FLAGS, 0, 2)
                      .name("printer.local")
                      .record(TYPE_A, CACHE_FLUSH_IN, 120, QByteArray::fromHex("c0a80105"))
                      .name(REVERSE)
                      .record(TYPE_PTR, CACHE_FLUSH_IN, 120, wire_name("printer.local"))
                      .data(),
                  "printer.local"},
        GoodReply{"UTF-8 name", answered(wire_name("büro-drucker.local")), "büro-drucker.local"}));

struct BadReply {
    const char* what;
    std::function<QByteArray()> make;
};

// The mDNS reply with one change.
std::function<QByteArray()> changed(std::function<void(QByteArray&)> change)
{
    return [change] {
        QByteArray reply = answered();
        change(reply);
        return reply;
    };
}

// The mDNS reply pointing at another target, given as wire bytes.
std::function<QByteArray()> target(QByteArray wire)
{
    return [wire] { return answered(wire); };
}

class ParsePtrReplyBad : public ::testing::TestWithParam<BadReply> {};

TEST_P(ParsePtrReplyBad, GivesNothing)
{
    const BadReply& c = GetParam();
    EXPECT_EQ(parse_ptr_reply(c.make(), ADDRESS, ID), std::nullopt) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Header, ParsePtrReplyBad,
    ::testing::Values(BadReply{"another id", changed([](QByteArray& r) { put_u16(r, 0, ID + 1); })},
                      BadReply{"a query, not a response", changed([](QByteArray& r) { put_u16(r, 2, 0x0000); })},
                      BadReply{"NXDOMAIN", changed([](QByteArray& r) { put_u16(r, 2, 0x8403); })},
                      BadReply{"two questions", changed([](QByteArray& r) { put_u16(r, 4, 2); })},
                      BadReply{"answers beyond the data", changed([](QByteArray& r) { put_u16(r, 6, 2); })}));

INSTANTIATE_TEST_SUITE_P(
    Records, ParsePtrReplyBad,
    ::testing::Values(
        BadReply{"question for another address", [] {
                     return WireWriter()
                         .header(ID, MDNS_FLAGS, 1, 1)
                         .name("6.1.168.192.in-addr.arpa")
                         .u16(TYPE_PTR)
                         .u16(CLASS_IN)
                         .name(REVERSE)
                         .record(TYPE_PTR, CACHE_FLUSH_IN, 10, wire_name("printer.local"))
                         .data();
                 }},
        BadReply{"question of type A", changed([](QByteArray& r) { put_u16(r, QUESTION_TYPE, TYPE_A); })},
        BadReply{"question of class CH", changed([](QByteArray& r) { put_u16(r, QUESTION_CLASS, 3); })},
        BadReply{"answer for another reverse name", [] { return unasked("6.1.168.192.in-addr.arpa"); }},
        BadReply{"answer of type A", changed([](QByteArray& r) { put_u16(r, ANSWER_TYPE, TYPE_A); })},
        BadReply{"answer of class CH", changed([](QByteArray& r) { put_u16(r, ANSWER_CLASS, 3); })},
        BadReply{"RDLENGTH beyond the packet", changed([](QByteArray& r) { put_u16(r, RDLENGTH, 0x0100); })},
        BadReply{"record data longer than the name", changed([](QByteArray& r) {
                     r += 'x';
                     put_u16(r, RDLENGTH, 16);
                 })},
        BadReply{"CNAMEs in a circle, no PTR", [] {
                     WireWriter reply;
                     reply.header(ID, DNS_FLAGS, 0, 2).name(REVERSE).record(TYPE_CNAME, CLASS_IN, 60, wire_name("a.b"));
                     return reply.name("a.b").record(TYPE_CNAME, CLASS_IN, 60, wire_name(REVERSE)).data();
                 }}));

INSTANTIATE_TEST_SUITE_P(
    Names, ParsePtrReplyBad,
    ::testing::Values(
        BadReply{"owner pointing at itself", changed([](QByteArray& r) { put_u16(r, OWNER, 0xC000 | OWNER); })},
        BadReply{"owner pointing forward", changed([](QByteArray& r) { put_u16(r, OWNER, 0xC000 | RDLENGTH); })},
        BadReply{"owner pointing into the header", changed([](QByteArray& r) { put_u16(r, OWNER, 0xC004); })},
        BadReply{"owner pointing beyond the packet", changed([](QByteArray& r) { put_u16(r, OWNER, 0xFFFF); })},
        BadReply{"reserved label type", changed([](QByteArray& r) { r[OWNER] = char(0x80); })},
        BadReply{"target over 255 bytes", target(wire_name(QByteArray(63, 'a') + '.' + QByteArray(63, 'b') + '.'
                                                             + QByteArray(63, 'c') + '.' + QByteArray(63, 'd') + '.'
                                                             + QByteArray(63, 'e')))},
        BadReply{"target not UTF-8", target(wire_name("b\xFCro.local"))},
        BadReply{"target with a control character", target(wire_name("print\ter.local"))},
        BadReply{"target with a backslash", target(wire_name("printer\\.local"))},
        BadReply{"target with a dot inside a label", target(QByteArray("\x0dprinter.local\x00", 15))},
        BadReply{"target the root", target(QByteArray(1, '\0'))}));

TEST(ParsePtrReply, GivesNothingForATruncatedReply)
{
    for (const QByteArray& reply : {answered(), unasked(REVERSE), delegated()}) {
        ASSERT_TRUE(parse_ptr_reply(reply, ADDRESS, ID));
        for (qsizetype length = 0; length < reply.size(); ++length)
            EXPECT_EQ(parse_ptr_reply(reply.first(length), ADDRESS, ID), std::nullopt) << length << " bytes";
    }
}

} // namespace
} // namespace orvane
