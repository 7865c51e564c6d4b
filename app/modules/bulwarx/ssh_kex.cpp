#include "app/modules/bulwarx/ssh_kex.h"

#include <QRandomGenerator>

#include <cstdint>

namespace orvane {

namespace {

constexpr std::size_t MAX_LINE = 255;
constexpr int MAX_LINES_BEFORE = 20;
// The protocol's own bound on a packet that every implementation must accept, with room for a large offer.
constexpr std::uint32_t MAX_PACKET = 35000;
constexpr std::size_t MAX_NAMES = 512;
constexpr std::size_t MAX_NAME = 64;
constexpr unsigned char MSG_KEXINIT = 20;
constexpr unsigned char MSG_KEX_DH_GEX_REQUEST = 34;
constexpr unsigned char MSG_KEX_DH_GEX_GROUP = 31;

std::uint32_t get32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void put32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

bool printable(std::string_view text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E)
            return false;
    }
    return true;
}

// "SSH-protoversion-softwareversion SP comments".
std::optional<SshBanner> parse_banner_line(std::string_view line)
{
    if (!printable(line) || line.substr(0, 4) != "SSH-")
        return std::nullopt;
    const std::string_view rest = line.substr(4);
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0)
        return std::nullopt;
    const std::string_view protocol = rest.substr(0, dash);
    // "2.0", "1.99", "1.5": digits around one dot.
    const std::size_t dot = protocol.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == protocol.size())
        return std::nullopt;
    for (std::size_t i = 0; i < protocol.size(); ++i) {
        if (i != dot && (protocol[i] < '0' || protocol[i] > '9'))
            return std::nullopt;
    }
    std::string_view software = rest.substr(dash + 1);
    std::string_view comments;
    if (const std::size_t space = software.find(' '); space != std::string_view::npos) {
        comments = software.substr(space + 1);
        software = software.substr(0, space);
    }
    if (software.empty())
        return std::nullopt;
    SshBanner banner;
    banner.protocol = QString::fromLatin1(protocol.data(), static_cast<qsizetype>(protocol.size()));
    banner.software = QString::fromLatin1(software.data(), static_cast<qsizetype>(software.size()));
    banner.comments = QString::fromLatin1(comments.data(), static_cast<qsizetype>(comments.size()));
    banner.line = QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    return banner;
}

// Reads one name-list at `at`; false, with the reason, when it is not one.
bool read_name_list(std::string_view payload, std::size_t& at, std::vector<std::string>& names, std::string& problem)
{
    if (payload.size() - at < 4) {
        problem = "name-list cut short";
        return false;
    }
    const std::uint32_t length = get32(payload, at);
    at += 4;
    if (length > payload.size() - at) {
        problem = "name-list longer than the packet";
        return false;
    }
    const std::string_view list = payload.substr(at, length);
    at += length;
    if (list.empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string_view name = list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                         : comma - start);
        if (name.empty() || name.size() > MAX_NAME || !printable(name) || name.find(' ') != std::string_view::npos) {
            problem = "name-list with an invalid name";
            return false;
        }
        if (names.size() == MAX_NAMES) {
            problem = "name-list with too many names";
            return false;
        }
        names.emplace_back(name);
        if (comma == std::string_view::npos)
            return true;
        start = comma + 1;
    }
}

void put_name_list(std::string& out, const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty())
            joined += ',';
        joined += name;
    }
    put32(out, static_cast<std::uint32_t>(joined.size()));
    out += joined;
}

} // namespace

BannerReading read_ssh_banner(std::string_view bytes)
{
    BannerReading reading;
    std::size_t at = 0;
    for (int lines = 0; lines <= MAX_LINES_BEFORE; ++lines) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            if (bytes.size() - at > MAX_LINE) {
                reading.status = BannerReading::Status::malformed;
                reading.problem = "line longer than 255 bytes";
            }
            return reading;
        }
        if (end + 1 - at > MAX_LINE) {
            reading.status = BannerReading::Status::malformed;
            reading.problem = "line longer than 255 bytes";
            return reading;
        }
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        at = end + 1;
        if (line.substr(0, 4) == "SSH-") {
            const std::optional<SshBanner> banner = parse_banner_line(line);
            if (!banner) {
                reading.status = BannerReading::Status::malformed;
                reading.problem = "identification line not in the protocol's form";
                return reading;
            }
            reading.status = BannerReading::Status::found;
            reading.banner = *banner;
            reading.consumed = at;
            return reading;
        }
    }
    reading.status = BannerReading::Status::malformed;
    reading.problem = "no identification line among the first lines";
    return reading;
}

PacketReading read_ssh_packet(std::string_view bytes)
{
    PacketReading reading;
    if (bytes.size() < 5)
        return reading;
    const std::uint32_t length = get32(bytes, 0);
    const auto padding = static_cast<unsigned char>(bytes[4]);
    if (length < 5 || length > MAX_PACKET || padding < 4 || padding + 1u >= length) {
        reading.status = PacketReading::Status::malformed;
        reading.problem = "packet of an impossible length";
        return reading;
    }
    if (bytes.size() - 4 < length)
        return reading;
    reading.status = PacketReading::Status::complete;
    reading.payload = std::string(bytes.substr(5, length - padding - 1));
    reading.consumed = 4 + length;
    return reading;
}

std::string build_ssh_packet(std::string_view payload)
{
    // The packet, its length field included, is a multiple of 8 bytes with at least 4 bytes of padding.
    std::size_t padding = 8 - (4 + 1 + payload.size()) % 8;
    if (padding < 4)
        padding += 8;
    std::string packet;
    put32(packet, static_cast<std::uint32_t>(1 + payload.size() + padding));
    packet.push_back(static_cast<char>(padding));
    packet += payload;
    packet.append(padding, '\0');
    return packet;
}

std::optional<KexInit> parse_kexinit(std::string_view payload, std::string* problem)
{
    std::string why;
    const auto fail = [&](std::string text) -> std::optional<KexInit> {
        if (problem)
            *problem = std::move(text);
        return std::nullopt;
    };
    if (payload.size() < 1 + 16 || static_cast<unsigned char>(payload[0]) != MSG_KEXINIT)
        return fail("not a KEXINIT");
    KexInit offer;
    std::size_t at = 17;
    for (std::vector<std::string>* list :
         {&offer.kex, &offer.host_keys, &offer.ciphers_c2s, &offer.ciphers_s2c, &offer.macs_c2s, &offer.macs_s2c,
          &offer.compression_c2s, &offer.compression_s2c, &offer.languages_c2s, &offer.languages_s2c}) {
        if (!read_name_list(payload, at, *list, why))
            return fail(why);
    }
    if (payload.size() - at < 5)
        return fail("KEXINIT cut short");
    offer.first_kex_follows = payload[at] != 0;
    if (offer.kex.empty() || offer.host_keys.empty())
        return fail("KEXINIT without key exchange or host key methods");
    return offer;
}

std::string build_kexinit(const KexInit& offer)
{
    std::string payload(1, static_cast<char>(MSG_KEXINIT));
    for (int i = 0; i < 16; ++i)
        payload.push_back(static_cast<char>(QRandomGenerator::global()->bounded(256)));
    for (const std::vector<std::string>* list :
         {&offer.kex, &offer.host_keys, &offer.ciphers_c2s, &offer.ciphers_s2c, &offer.macs_c2s, &offer.macs_s2c,
          &offer.compression_c2s, &offer.compression_s2c, &offer.languages_c2s, &offer.languages_s2c})
        put_name_list(payload, *list);
    payload.push_back(0);
    put32(payload, 0);
    return payload;
}

std::string build_gex_request(int min_bits, int preferred_bits, int max_bits)
{
    std::string payload(1, static_cast<char>(MSG_KEX_DH_GEX_REQUEST));
    put32(payload, static_cast<std::uint32_t>(min_bits));
    put32(payload, static_cast<std::uint32_t>(preferred_bits));
    put32(payload, static_cast<std::uint32_t>(max_bits));
    return payload;
}

std::optional<int> parse_gex_group_bits(std::string_view payload)
{
    if (payload.size() < 5 || static_cast<unsigned char>(payload[0]) != MSG_KEX_DH_GEX_GROUP)
        return std::nullopt;
    const std::uint32_t length = get32(payload, 1);
    if (length == 0 || length > payload.size() - 5 || length > 2048)
        return std::nullopt;
    std::string_view prime = payload.substr(5, length);
    // An mpint: big-endian, a leading zero byte only to keep it positive.
    if (static_cast<unsigned char>(prime[0]) & 0x80)
        return std::nullopt;
    while (!prime.empty() && prime.front() == '\0')
        prime.remove_prefix(1);
    if (prime.empty())
        return std::nullopt;
    int bits = static_cast<int>(prime.size() - 1) * 8;
    for (auto top = static_cast<unsigned char>(prime.front()); top != 0; top >>= 1)
        ++bits;
    return bits;
}

} // namespace orvane
