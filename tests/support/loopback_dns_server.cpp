#include "tests/support/loopback_dns_server.h"

#include "app/modules/echolark/name_wire.h"
#include "tests/support/wire_writer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace orvane::test {

namespace {

using clock = std::chrono::steady_clock;

constexpr int RCODE_NXDOMAIN = 3;
constexpr std::uint32_t TTL = 300;
const std::string ARPA_SUFFIX = ".in-addr.arpa";

struct Question {
    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    std::string name; // lower case, dotted, no trailing dot
    std::uint16_t type = 0;
    std::uint16_t klass = 0;
    qsizetype end = 0; // offset just past the question
};

std::uint16_t read16(QByteArrayView bytes, qsizetype at)
{
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8)
                                      | static_cast<unsigned char>(bytes[at + 1]));
}

std::string lower_case(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The first question of a query; nothing for an answer, a compressed or over-long name, or a short datagram.
std::optional<Question> parse_question(QByteArrayView query)
{
    if (query.size() < NAME_HEADER_SIZE)
        return std::nullopt;
    Question q;
    q.id = read16(query, 0);
    q.flags = read16(query, 2);
    if ((q.flags & 0x8000) != 0 || read16(query, 4) == 0)
        return std::nullopt;
    qsizetype at = NAME_HEADER_SIZE;
    for (;;) {
        if (at >= query.size())
            return std::nullopt;
        const auto length = static_cast<unsigned char>(query[at]);
        if (length == 0)
            break;
        if (length > 63 || at + 1 + length > query.size() || q.name.size() + length + 1 > 255)
            return std::nullopt;
        if (!q.name.empty())
            q.name += '.';
        q.name.append(query.data() + at + 1, length);
        at += 1 + length;
    }
    if (at + 5 > query.size())
        return std::nullopt;
    q.name = lower_case(std::move(q.name));
    q.type = read16(query, at + 1);
    q.klass = read16(query, at + 3);
    q.end = at + 5;
    return q;
}

// "5.1.168.192.in-addr.arpa" -> "192.168.1.5"; nothing for any other name.
std::optional<std::string> address_of(const std::string& name)
{
    if (name.size() <= ARPA_SUFFIX.size() || name.compare(name.size() - ARPA_SUFFIX.size(), std::string::npos,
                                                          ARPA_SUFFIX) != 0)
        return std::nullopt;
    std::array<std::string, 4> octets;
    std::size_t count = 0;
    std::size_t start = 0;
    const std::size_t end = name.size() - ARPA_SUFFIX.size();
    while (start <= end) {
        const std::size_t dot = std::min(name.find('.', start), end);
        const std::string octet = name.substr(start, dot - start);
        if (count == 4 || octet.empty() || octet.size() > 3
            || !std::all_of(octet.begin(), octet.end(), [](char c) { return c >= '0' && c <= '9'; })
            || std::stoi(octet) > 255)
            return std::nullopt;
        octets[count++] = octet;
        start = dot + 1;
    }
    if (count != 4)
        return std::nullopt;
    return octets[3] + '.' + octets[2] + '.' + octets[1] + '.' + octets[0];
}


const std::map<std::string_view, DnsMode> MODE_NAMES = {
    {"answer", DnsMode::answer},
    {"nxdomain", DnsMode::nxdomain},
    {"never", DnsMode::never},
    {"drop_first", DnsMode::drop_first},
    {"rate", DnsMode::rate_limited},
    {"delay", DnsMode::delay},
    {"wrong_id", DnsMode::wrong_id},
    {"pointer_loop", DnsMode::pointer_loop},
    {"long_name", DnsMode::long_name},
    {"raw_bytes", DnsMode::raw_bytes},
    {"truncated", DnsMode::truncated},
    {"other_socket", DnsMode::other_socket},
};

} // namespace

std::optional<DnsBehaviour> parse_dns_behaviour(std::string_view text)
{
    const std::size_t colon = text.find(':');
    const auto found = MODE_NAMES.find(text.substr(0, colon));
    if (found == MODE_NAMES.end())
        return std::nullopt;
    const bool takes_number = found->second == DnsMode::rate_limited || found->second == DnsMode::delay;
    if (takes_number != (colon != std::string_view::npos))
        return std::nullopt;
    if (!takes_number)
        return DnsBehaviour{found->second};
    const std::string_view digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 6
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int number = std::stoi(std::string(digits));
    if (found->second == DnsMode::rate_limited)
        return number > 0 ? std::optional(DnsBehaviour::rate_limited(number)) : std::nullopt;
    return DnsBehaviour::delay(std::chrono::milliseconds(number));
}

std::string to_string(const DnsBehaviour& behaviour)
{
    for (const auto& [name, mode] : MODE_NAMES) {
        if (mode != behaviour.mode)
            continue;
        if (mode == DnsMode::rate_limited)
            return std::string(name) + ':' + std::to_string(behaviour.per_second);
        if (mode == DnsMode::delay)
            return std::string(name) + ':' + std::to_string(behaviour.wait.count());
        return std::string(name);
    }
    return "?";
}

LoopbackDnsServer::LoopbackDnsServer(DnsBehaviour behaviour, DnsServerOptions options)
    : behaviour_(behaviour), options_(std::move(options))
{
    fd_ = bind_loopback_udp(options_.address, options_.port, &port_);
    if (behaviour_.mode == DnsMode::other_socket) {
        try {
            other_fd_ = bind_loopback_udp(options_.address, 0, &other_port_);
        } catch (...) {
            ::close(fd_);
            throw;
        }
    }
    thread_ = std::thread([this] { serve(); });
}

LoopbackDnsServer::~LoopbackDnsServer()
{
    wake_.wake();
    thread_.join();
    ::close(fd_);
    if (other_fd_ >= 0)
        ::close(other_fd_);
}

int LoopbackDnsServer::query_count() const
{
    const std::lock_guard lock(mutex_);
    return queries_;
}

int LoopbackDnsServer::query_count(const std::string& name) const
{
    std::string key = lower_case(name);
    if (!key.empty() && key.back() == '.')
        key.pop_back();
    const std::lock_guard lock(mutex_);
    const auto found = per_name_.find(key);
    return found == per_name_.end() ? 0 : found->second;
}

int LoopbackDnsServer::query_count_for(const std::string& address) const
{
    return query_count(ptr_name(address));
}

int LoopbackDnsServer::reply_count() const
{
    const std::lock_guard lock(mutex_);
    return replies_;
}

std::string LoopbackDnsServer::generated_name(const std::string& address)
{
    std::string name = "host-" + address + ".lan";
    std::replace(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(5 + address.size()), '.', '-');
    return name;
}

std::string LoopbackDnsServer::ptr_name(const std::string& address)
{
    std::array<std::string, 4> octets;
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < 4 && start <= address.size()) {
        const std::size_t dot = std::min(address.find('.', start), address.size());
        octets[count++] = address.substr(start, dot - start);
        start = dot + 1;
    }
    return octets[3] + '.' + octets[2] + '.' + octets[1] + '.' + octets[0] + ARPA_SUFFIX;
}

void LoopbackDnsServer::serve()
{
    for (;;) {
        int timeout_ms = -1;
        if (!pending_.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending_.front().due - clock::now());
            timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        pollfd entries[2] = {{fd_, POLLIN, 0}, {wake_.read_fd(), POLLIN, 0}};
        const int rc = ::poll(entries, 2, timeout_ms);
        if (rc > 0 && entries[1].revents)
            return;
        if (rc > 0 && (entries[0].revents & POLLIN))
            receive();
        send_due();
    }
}

void LoopbackDnsServer::receive()
{
    char buffer[4096];
    for (;;) {
        sockaddr_in peer{};
        socklen_t peer_length = sizeof(peer);
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&peer), &peer_length);
        if (n < 0)
            return;
        {
            const std::lock_guard lock(mutex_);
            ++queries_;
        }
        const auto reply = reply_to(QByteArray(buffer, n));
        if (!reply)
            continue;
        const auto* peer_bytes = reinterpret_cast<const unsigned char*>(&peer);
        std::vector<unsigned char> peer_copy(peer_bytes, peer_bytes + sizeof(peer));
        if (behaviour_.mode == DnsMode::delay)
            pending_.push_back({clock::now() + behaviour_.wait, *reply, std::move(peer_copy)});
        else
            send_to(*reply, peer_copy);
    }
}

void LoopbackDnsServer::send_due()
{
    // Every delayed reply waits equally long, so the queue is in due order.
    while (!pending_.empty() && pending_.front().due <= clock::now()) {
        send_to(pending_.front().reply, pending_.front().peer);
        pending_.pop_front();
    }
}

void LoopbackDnsServer::send_to(const QByteArray& reply, const std::vector<unsigned char>& peer)
{
    {
        // Counted first: a client may read the count as soon as it has the reply.
        const std::lock_guard lock(mutex_);
        ++replies_;
    }
    const int fd = behaviour_.mode == DnsMode::other_socket ? other_fd_ : fd_;
    ::sendto(fd, reply.constData(), static_cast<std::size_t>(reply.size()), MSG_DONTWAIT,
             reinterpret_cast<const sockaddr*>(peer.data()), static_cast<socklen_t>(peer.size()));
}

bool LoopbackDnsServer::admit(const std::string& name)
{
    switch (behaviour_.mode) {
    case DnsMode::never:
        return false;
    case DnsMode::drop_first:
        return !seen_.insert(name).second;
    case DnsMode::rate_limited: {
        const auto now = clock::now();
        while (!window_.empty() && now - window_.front() >= std::chrono::seconds(1))
            window_.pop_front();
        if (static_cast<int>(window_.size()) >= behaviour_.per_second)
            return false;
        window_.push_back(now);
        return true;
    }
    default:
        return true;
    }
}

std::optional<QByteArray> LoopbackDnsServer::reply_to(const QByteArray& query)
{
    const auto question = parse_question(query);
    if (!question)
        return std::nullopt;
    {
        const std::lock_guard lock(mutex_);
        ++per_name_[question->name];
    }
    if (!admit(question->name))
        return std::nullopt;

    std::string target;
    const auto address = address_of(question->name);
    if (behaviour_.mode != DnsMode::nxdomain && address && question->type == TYPE_PTR && question->klass == CLASS_IN) {
        const auto named = options_.names.find(*address);
        if (named != options_.names.end())
            target = named->second;
        else if (options_.names.empty() || options_.name_missing)
            target = generated_name(*address);
    }
    QByteArray reply = build_reply(query, question->end, target, question->type);
    if (behaviour_.mode == DnsMode::wrong_id)
        put_u16(reply, 0, static_cast<std::uint16_t>(question->id + 1));
    else if (behaviour_.mode == DnsMode::truncated)
        reply.chop(5);
    return reply;
}

QByteArray LoopbackDnsServer::build_reply(const QByteArray& query, qsizetype question_end, const std::string& name,
                                          std::uint16_t type) const
{
    // QR, the query's opcode and RD, AA and RA; NXDOMAIN when there is no name.
    const auto flags = static_cast<std::uint16_t>(0x8000 | (read16(query, 2) & 0x7900) | 0x0400 | 0x0080
                                                  | (name.empty() ? RCODE_NXDOMAIN : 0));
    WireWriter reply;
    reply.header(read16(query, 0), flags, 1, name.empty() ? 0 : 1)
        .bytes(QByteArrayView(query).sliced(NAME_HEADER_SIZE, question_end - NAME_HEADER_SIZE));
    if (name.empty())
        return reply.data();

    const QByteArray target = QByteArray::fromStdString(name);
    WireWriter rdata;
    switch (behaviour_.mode) {
    case DnsMode::pointer_loop:
        // Back to its own first label: the owner pointer and the record's fixed part come before it.
        rdata.labels("loop").pointer(reply.size() + 2 + 10);
        break;
    case DnsMode::long_name:
        rdata.name(QByteArray(63, 'a') + '.' + QByteArray(63, 'b') + '.' + QByteArray(63, 'c') + '.'
                   + QByteArray(63, 'd') + '.' + target);
        break;
    case DnsMode::raw_bytes:
        rdata.name(QByteArray("bad\xff\xc3\x28\x01\x1b\n\x7f", 10) + ".lan");
        break;
    default:
        rdata.name(target);
        break;
    }
    return reply.pointer(NAME_HEADER_SIZE).record(type, CLASS_IN, TTL, rdata.data()).data();
}

} // namespace orvane::test
