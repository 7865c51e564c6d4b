#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// The most usable addresses one sweep may cover: a /16.
inline constexpr std::uint64_t MAX_SWEEP_HOSTS = 65536;

// An IPv4 network with its host bits cleared.
struct Ipv4Network {
    std::uint32_t network = 0;
    int prefix_length = 32;

    // The usable addresses, ascending: all but the network and broadcast addresses; a /31 keeps both, a /32 its one.
    std::uint32_t first_host() const;
    std::uint32_t last_host() const;
    std::uint64_t host_count() const;
};

enum class NetworkParseStatus { ok, invalid, ipv6, too_large };

struct NetworkParse {
    NetworkParseStatus status = NetworkParseStatus::invalid;
    Ipv4Network network;
};

// "A.B.C.D/N" with host bits allowed, or a bare "A.B.C.D". Surrounding blanks are not trimmed here.
// IPv6 networks and networks of more than MAX_SWEEP_HOSTS usable addresses are recognised and refused.
NetworkParse parse_network(const QString& text);

// Why a text is refused: the title of the box and one line for the user.
QString network_refusal_title(NetworkParseStatus status);
QString network_refusal_text(NetworkParseStatus status);

// Dotted decimal without leading zeros.
QString address_text(std::uint32_t address);
// The address of such a text (no blanks, no prefix), or nothing.
std::optional<std::uint32_t> parse_address(QStringView text);

} // namespace orvane
