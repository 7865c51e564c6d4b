#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// A host's own multicast DNS responder, asked by unicast from an ordinary port (a legacy unicast query).
inline constexpr std::uint16_t MDNS_PORT = 5353;

// The reverse name of an address, e.g. 127.0.0.1 -> "1.0.0.127.in-addr.arpa".
QString reverse_ptr_name(std::uint32_t address);

// A query with one question (PTR, class IN) for the reverse name and recursion not asked for. Empty if c-ares
// cannot build it.
QByteArray ptr_query(std::uint32_t address, std::uint16_t id);

// The PTR target named in a reply to our query for this address and id, as received without a trailing dot
// (e.g. "printer.local"). The reply must be a response without error; an echoed question must be ours. The answer
// may follow CNAMEs from the reverse name and may carry the mDNS cache-flush bit in its class. Nothing for a reply
// that is malformed, not ours, or whose name is not acceptable (see is_acceptable_host_name).
std::optional<QString> parse_ptr_reply(const QByteArray& reply, std::uint32_t address, std::uint16_t id);

} // namespace orvane
