#include "tests/support/loopback_dns_server.h"

#include "app/modules/echolark/name_wire.h"
#include "tests/support/wire_writer.h"

#include <gtest/gtest.h>

#include <ares.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t TYPE_A = 1;

QByteArray build_query(std::uint16_t id, const std::string& name, std::uint16_t type)
{
    return WireWriter().header(id, 0x0100, 1, 0).name(QByteArray::fromStdString(name)).u16(type).u16(1).data();
}

struct Reply {
    QByteArray bytes;
    int from_port = 0;

    std::uint16_t id() const { return read_u16(bytes, 0); }
    int rcode() const { return bytes[3] & 0x0f; }
    int answers() const { return read_u16(bytes, 6); }
    // The first answer's PTR target, following compression pointers; nothing when it runs off the end or loops.
    // Unlike read_wire_name it takes names of any length and any bytes, to show what the hostile modes send.
    std::optional<std::string> target() const
    {
        qsizetype at = NAME_HEADER_SIZE;
        while (at < bytes.size() && bytes[at] != 0)
            at += 1 + static_cast<unsigned char>(bytes[at]);
        // Past the question's root label and fixed part, then the answer's owner pointer and fixed part.
        at += 1 + QUESTION_FIXED_SIZE + 2 + RR_FIXED_SIZE;
        if (at > bytes.size() || at + read_u16(bytes, at - 2) > bytes.size())
            return std::nullopt;
        std::string name;
        for (int hops = 0; hops < 64; ++hops) {
            if (at >= bytes.size())
                return std::nullopt;
            const auto length = static_cast<unsigned char>(bytes[at]);
            if (length == 0)
                return name;
            if (length >= 0xc0) {
                at = read_u16(bytes, at) & 0x3fff;
                continue;
            }
            if (at + 1 + length > bytes.size())
                return std::nullopt;
            name += (name.empty() ? "" : ".") + bytes.sliced(at + 1, length).toStdString();
            at += 1 + length;
        }
        return std::nullopt;
    }
};

// A plain UDP socket that asks the server and reads what comes back from any port.
class RawClient final {
public:
    explicit RawClient(const LoopbackDnsServer& server) : port_(server.port())
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(const QByteArray& query) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd_, query.constData(), static_cast<std::size_t>(query.size()), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof(to));
    }

    std::optional<Reply> receive(std::chrono::milliseconds wait = 2s) const
    {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(wait.count())) != 1)
            return std::nullopt;
        char buffer[4096];
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            return std::nullopt;
        return Reply{QByteArray(buffer, n), ntohs(from.sin_port)};
    }

    std::optional<Reply> ask(const std::string& name, std::uint16_t type = TYPE_PTR, std::uint16_t id = 0x1234) const
    {
        send(build_query(id, name, type));
        return receive();
    }

private:
    int port_;
    int fd_;
};

struct AresOutcome {
    bool done = false;
    int status = ARES_ENOTFOUND;
    std::string name;
};

// One reverse lookup through c-ares against the server only (no hosts file), retransmitting every timeout.
AresOutcome ares_reverse(const LoopbackDnsServer& server, const std::string& address, int timeout_ms, int tries)
{
    ares_library_init(ARES_LIB_INIT_ALL);
    ares_options options{};
    options.timeout = timeout_ms;
    options.tries = tries;
    char lookups[] = "b";
    options.lookups = lookups;
    ares_channel channel = nullptr;
    AresOutcome outcome;
    if (ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS) != ARES_SUCCESS)
        return outcome;
    const std::string servers = server.address() + ':' + std::to_string(server.port());
    ares_set_servers_ports_csv(channel, servers.c_str());
    in_addr binary{};
    ::inet_pton(AF_INET, address.c_str(), &binary);
    ares_gethostbyaddr(
        channel, &binary, sizeof(binary), AF_INET,
        [](void* arg, int status, int, hostent* host) {
            auto* out = static_cast<AresOutcome*>(arg);
            out->done = true;
            out->status = status;
            if (status == ARES_SUCCESS && host != nullptr && host->h_name != nullptr)
                out->name = host->h_name;
        },
        &outcome);
    while (!outcome.done) {
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
        std::vector<pollfd> entries;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            if (ARES_GETSOCK_READABLE(bits, i) || ARES_GETSOCK_WRITABLE(bits, i))
                entries.push_back({sockets[i], static_cast<short>((ARES_GETSOCK_READABLE(bits, i) ? POLLIN : 0)
                                                                  | (ARES_GETSOCK_WRITABLE(bits, i) ? POLLOUT : 0)),
                                   0});
        }
        timeval limit{};
        ares_timeout(channel, nullptr, &limit);
        const int wait_ms = static_cast<int>(limit.tv_sec * 1000 + limit.tv_usec / 1000) + 1;
        if (::poll(entries.data(), entries.size(), wait_ms) <= 0) {
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
            continue;
        }
        for (const pollfd& entry : entries) {
            ares_process_fd(channel, (entry.revents & (POLLIN | POLLERR)) ? entry.fd : ARES_SOCKET_BAD,
                            (entry.revents & POLLOUT) ? entry.fd : ARES_SOCKET_BAD);
        }
    }
    ares_destroy(channel);
    ares_library_cleanup();
    return outcome;
}

const std::string PRINTER = "192.168.1.5";
const std::string STRANGER = "192.168.1.6";

struct AnswerCase {
    const char* label;
    DnsBehaviour behaviour;
    DnsServerOptions options;
    std::string address;
    std::uint16_t type;
    std::optional<std::string> name; // nothing: NXDOMAIN
};

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, RepliesWithTheNameOrNxdomain)
{
    const AnswerCase& c = GetParam();
    LoopbackDnsServer server(c.behaviour, c.options);
    RawClient client(server);

    const auto reply = client.ask(LoopbackDnsServer::ptr_name(c.address), c.type);

    ASSERT_TRUE(reply) << c.label;
    EXPECT_EQ(reply->id(), 0x1234) << c.label;
    EXPECT_EQ(reply->from_port, server.port()) << c.label;
    if (c.name) {
        EXPECT_EQ(reply->rcode(), 0) << c.label;
        EXPECT_EQ(reply->target(), c.name) << c.label;
    } else {
        EXPECT_EQ(reply->rcode(), 3) << c.label;
        EXPECT_EQ(reply->answers(), 0) << c.label;
    }
    EXPECT_EQ(server.query_count_for(c.address), 1) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerTest,
    ::testing::Values(
        AnswerCase{"generated name", {}, {}, PRINTER, TYPE_PTR, "host-192-168-1-5.lan"},
        AnswerCase{"name from the table", {}, {.names = {{PRINTER, "printer.lan"}}}, PRINTER, TYPE_PTR, "printer.lan"},
        AnswerCase{"missing from the table", {}, {.names = {{PRINTER, "printer.lan"}}}, STRANGER, TYPE_PTR, {}},
        AnswerCase{"missing, generated on request",
                   {},
                   {.names = {{PRINTER, "printer.lan"}}, .name_missing = true},
                   STRANGER,
                   TYPE_PTR,
                   "host-192-168-1-6.lan"},
        AnswerCase{"nxdomain mode", {DnsMode::nxdomain}, {}, PRINTER, TYPE_PTR, {}},
        AnswerCase{"A query", {}, {}, PRINTER, TYPE_A, {}},
        AnswerCase{"delayed", DnsBehaviour::delay(50ms), {}, PRINTER, TYPE_PTR, "host-192-168-1-5.lan"},
        AnswerCase{"rate limited, under the limit", DnsBehaviour::rate_limited(3), {}, PRINTER, TYPE_PTR,
                   "host-192-168-1-5.lan"}));

TEST(LoopbackDnsServerTest, NeverAnswersButCountsEveryQuery)
{
    LoopbackDnsServer server({DnsMode::never});
    RawClient client(server);

    client.send(build_query(1, LoopbackDnsServer::ptr_name(PRINTER), TYPE_PTR));
    client.send(build_query(2, LoopbackDnsServer::ptr_name(PRINTER), TYPE_PTR));
    client.send("not a DNS message");

    EXPECT_FALSE(client.receive(300ms));
    EXPECT_EQ(server.query_count(), 3);
    EXPECT_EQ(server.query_count("5.1.168.192.IN-ADDR.ARPA."), 2);
    EXPECT_EQ(server.reply_count(), 0);
}

TEST(LoopbackDnsServerTest, CaresNamesAHostAndDropFirstAnswersItsRetry)
{
    LoopbackDnsServer answering;
    const AresOutcome named = ares_reverse(answering, PRINTER, 200, 1);
    EXPECT_EQ(named.status, ARES_SUCCESS);
    EXPECT_EQ(named.name, "host-192-168-1-5.lan");

    // c-ares reports a lookup whose tries all went unanswered as not found.
    LoopbackDnsServer dropping({DnsMode::drop_first});
    EXPECT_EQ(ares_reverse(dropping, PRINTER, 200, 1).status, ARES_ENOTFOUND);
    EXPECT_EQ(dropping.query_count_for(PRINTER), 1);
    const AresOutcome retried = ares_reverse(dropping, STRANGER, 200, 3);
    EXPECT_EQ(retried.status, ARES_SUCCESS);
    EXPECT_EQ(retried.name, "host-192-168-1-6.lan");
    EXPECT_EQ(dropping.query_count_for(STRANGER), 2);
    EXPECT_EQ(dropping.reply_count(), 1);
}

TEST(LoopbackDnsServerTest, RateLimitAnswersAtMostThatManyInASecond)
{
    LoopbackDnsServer server(DnsBehaviour::rate_limited(5));
    RawClient client(server);

    for (std::uint16_t host = 1; host <= 12; ++host)
        client.send(build_query(host, LoopbackDnsServer::ptr_name("10.0.0." + std::to_string(host)), TYPE_PTR));
    int replies = 0;
    while (client.receive(300ms))
        ++replies;

    EXPECT_EQ(replies, 5);
    EXPECT_EQ(server.query_count(), 12);
    EXPECT_EQ(server.reply_count(), 5);
}

TEST(LoopbackDnsServerTest, DelayedAnswersDoNotWaitForEachOther)
{
    LoopbackDnsServer server(DnsBehaviour::delay(400ms));
    RawClient client(server);

    for (std::uint16_t id = 1; id <= 3; ++id)
        client.send(build_query(id, LoopbackDnsServer::ptr_name(PRINTER), TYPE_PTR));

    EXPECT_FALSE(client.receive(100ms));
    // All three were due together, so each arrives within one delay of the first.
    ASSERT_TRUE(client.receive(5s));
    EXPECT_TRUE(client.receive(400ms));
    EXPECT_TRUE(client.receive(400ms));
}

TEST(LoopbackDnsServerTest, HostileRepliesAreDamagedAsNamed)
{
    const std::string name = LoopbackDnsServer::ptr_name(PRINTER);
    {
        LoopbackDnsServer server({DnsMode::wrong_id});
        const auto reply = RawClient(server).ask(name);
        ASSERT_TRUE(reply);
        EXPECT_NE(reply->id(), 0x1234);
        EXPECT_EQ(reply->target(), "host-192-168-1-5.lan");
    }
    {
        LoopbackDnsServer server({DnsMode::pointer_loop});
        const auto reply = RawClient(server).ask(name);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->answers(), 1);
        EXPECT_FALSE(reply->target());
    }
    {
        LoopbackDnsServer server({DnsMode::long_name});
        const auto reply = RawClient(server).ask(name);
        ASSERT_TRUE(reply && reply->target());
        EXPECT_GT(reply->target()->size(), 255u);
    }
    {
        LoopbackDnsServer server({DnsMode::raw_bytes});
        const auto reply = RawClient(server).ask(name);
        ASSERT_TRUE(reply && reply->target());
        EXPECT_NE(reply->target()->find('\xff'), std::string::npos);
        EXPECT_NE(reply->target()->find('\n'), std::string::npos);
    }
    {
        LoopbackDnsServer server({DnsMode::truncated});
        const auto reply = RawClient(server).ask(name);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->answers(), 1);
        EXPECT_FALSE(reply->target());
    }
    {
        LoopbackDnsServer server({DnsMode::other_socket});
        const auto reply = RawClient(server).ask(name);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->from_port, server.other_port());
        EXPECT_NE(reply->from_port, server.port());
        EXPECT_EQ(reply->target(), "host-192-168-1-5.lan");
        // A resolver's socket connected to the queried port never sees it.
        EXPECT_EQ(ares_reverse(server, PRINTER, 200, 1).status, ARES_ENOTFOUND);
        EXPECT_EQ(server.query_count(), 2);
    }
}

TEST(LoopbackDnsServerTest, BehavioursReadFromTheirNames)
{
    for (const char* text : {"answer", "nxdomain", "never", "drop_first", "rate:40", "delay:250", "wrong_id",
                             "pointer_loop", "long_name", "raw_bytes", "truncated", "other_socket"}) {
        const auto behaviour = parse_dns_behaviour(text);
        ASSERT_TRUE(behaviour) << text;
        EXPECT_EQ(to_string(*behaviour), text);
    }
    EXPECT_EQ(parse_dns_behaviour("rate:40")->per_second, 40);
    for (const char* text : {"", "rate", "rate:0", "rate:x", "answer:1", "delay:", "sometimes"})
        EXPECT_FALSE(parse_dns_behaviour(text)) << text;
}

} // namespace
} // namespace orvane::test
