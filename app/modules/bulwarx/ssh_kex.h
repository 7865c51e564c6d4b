#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The identification line a server sends first: "SSH-2.0-OpenSSH_9.2p1 Debian-2".
struct SshBanner {
    QString protocol; // "2.0", "1.99", "1.5"
    QString software;
    QString comments;
    QString line; // the whole line, without its line end
};

struct BannerReading {
    enum class Status { need_more, found, malformed };

    Status status = Status::need_more;
    SshBanner banner;
    std::size_t consumed = 0; // bytes up to and including the banner's line end
    std::string problem;
};

// Finds the identification line among the first bytes a server sent; other lines may come before it (at most 20,
// each at most 255 bytes, as the protocol allows). A line with anything but printable ASCII is malformed.
BannerReading read_ssh_banner(std::string_view bytes);

// A server's key exchange offer (the name-lists of SSH_MSG_KEXINIT), in the server's order of preference.
struct KexInit {
    std::vector<std::string> kex;
    std::vector<std::string> host_keys;
    std::vector<std::string> ciphers_c2s;
    std::vector<std::string> ciphers_s2c;
    std::vector<std::string> macs_c2s;
    std::vector<std::string> macs_s2c;
    std::vector<std::string> compression_c2s;
    std::vector<std::string> compression_s2c;
    std::vector<std::string> languages_c2s;
    std::vector<std::string> languages_s2c;
    bool first_kex_follows = false;
};

struct PacketReading {
    enum class Status { need_more, complete, malformed };

    Status status = Status::need_more;
    std::string payload;
    std::size_t consumed = 0;
    std::string problem;
};

// One binary packet from before the key exchange (no encryption, no MAC).
PacketReading read_ssh_packet(std::string_view bytes);
// The payload as a binary packet, padded as the protocol asks.
std::string build_ssh_packet(std::string_view payload);

// A KEXINIT payload (message 20): ten name-lists of printable ASCII names, at most 512 names each. None, with the
// reason in problem, for anything else.
std::optional<KexInit> parse_kexinit(std::string_view payload, std::string* problem = nullptr);
// The KEXINIT a client sends (a random cookie, these lists).
std::string build_kexinit(const KexInit& offer);

// A diffie-hellman-group-exchange request for a group of at least min, preferably n, at most max bits.
std::string build_gex_request(int min_bits, int preferred_bits, int max_bits);
// The size in bits of the prime of a KEX_DH_GEX_GROUP payload (message 31); none when it is not one.
std::optional<int> parse_gex_group_bits(std::string_view payload);

} // namespace orvane
