#pragma once

#include "tests/support/loopback_socket.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane::test {

// How the server treats a query. The answering modes (answer, drop_first, rate_limited, delay) answer PTR queries
// for "d.c.b.a.in-addr.arpa" with a name and everything else with NXDOMAIN. The hostile modes answer the same way,
// then damage the PTR target of a named answer (pointer_loop, long_name, raw_bytes) or every reply (the others).
enum class DnsMode {
    answer,       // the PTR name (or NXDOMAIN when the address has no name)
    nxdomain,     // RCODE 3 for every query
    never,        // reads every query and drops it
    drop_first,   // drops the first query for each name, answers the later ones
    rate_limited, // answers at most per_second queries in any one-second window, drops the rest
    delay,        // answers after delay, other answers going out meanwhile
    wrong_id,     // the reply carries another transaction id
    pointer_loop, // the PTR target ends in a compression pointer to itself
    long_name,    // the PTR target is longer than the 255 bytes a name may have
    raw_bytes,    // the PTR target holds bytes that are not UTF-8 and control characters
    truncated,    // the reply loses its last five bytes, the TC flag left clear
    other_socket, // the reply comes from a second socket (another port) instead of the one queried
};

struct DnsBehaviour {
    DnsMode mode = DnsMode::answer;
    int per_second = 0;               // rate_limited
    std::chrono::milliseconds wait{}; // delay

    static DnsBehaviour rate_limited(int per_second) { return {DnsMode::rate_limited, per_second, {}}; }
    static DnsBehaviour delay(std::chrono::milliseconds wait) { return {DnsMode::delay, 0, wait}; }
};

// "answer", "nxdomain", "never", "drop_first", "rate:40", "delay:200", "wrong_id", ...; nothing when unknown.
std::optional<DnsBehaviour> parse_dns_behaviour(std::string_view text);
std::string to_string(const DnsBehaviour& behaviour);

struct DnsServerOptions {
    // Address text ("192.168.1.5") -> PTR name. Empty: every address gets generated_name().
    std::map<std::string, std::string> names;
    // With a table: addresses missing from it get generated_name() instead of NXDOMAIN.
    bool name_missing = false;
    std::string address = "127.0.0.1";
    int port = 0; // 0: one the system picks
};

// A UDP DNS server on a loopback address, serving on its own thread until destroyed. Replies are written byte by
// byte; no event loop is involved, so the benchmark's stand-alone server uses it too.
class LoopbackDnsServer final {
public:
    explicit LoopbackDnsServer(DnsBehaviour behaviour = {}, DnsServerOptions options = {});
    ~LoopbackDnsServer();
    LoopbackDnsServer(const LoopbackDnsServer&) = delete;
    LoopbackDnsServer& operator=(const LoopbackDnsServer&) = delete;

    const std::string& address() const { return options_.address; }
    int port() const { return port_; }
    // The port the other_socket replies come from.
    int other_port() const { return other_port_; }

    // Datagrams received, well-formed or not.
    int query_count() const;
    // Queries for one question name ("5.1.168.192.in-addr.arpa", any case).
    int query_count(const std::string& name) const;
    // Queries for the PTR name of one address ("192.168.1.5").
    int query_count_for(const std::string& address) const;
    // Replies sent (hostile ones included).
    int reply_count() const;

    // "host-192-168-1-5.lan"
    static std::string generated_name(const std::string& address);
    // "192.168.1.5" -> "5.1.168.192.in-addr.arpa"
    static std::string ptr_name(const std::string& address);

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        QByteArray reply;
        std::vector<unsigned char> peer; // sockaddr_in bytes
    };

    void serve();
    void receive();
    void send_due();
    // The reply to one query, or nothing when it is to be dropped.
    std::optional<QByteArray> reply_to(const QByteArray& query);
    QByteArray build_reply(const QByteArray& query, qsizetype question_end, const std::string& name,
                           std::uint16_t type) const;
    bool admit(const std::string& name);
    void send_to(const QByteArray& reply, const std::vector<unsigned char>& peer);

    DnsBehaviour behaviour_;
    DnsServerOptions options_;
    int fd_ = -1;
    int other_fd_ = -1;
    int port_ = 0;
    int other_port_ = 0;
    WakePipe wake_;

    mutable std::mutex mutex_;
    int queries_ = 0;
    int replies_ = 0;
    std::map<std::string, int> per_name_;

    // Only the serving thread touches these.
    std::set<std::string> seen_;
    std::deque<std::chrono::steady_clock::time_point> window_;
    std::deque<Pending> pending_;

    std::thread thread_;
};

} // namespace orvane::test
