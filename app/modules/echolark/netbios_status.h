#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// The NetBIOS node status query ("*" as the name, type NBSTAT), sent by unicast to the host's UDP port 137.
inline constexpr std::uint16_t NETBIOS_NAME_PORT = 137;

// The 50-byte query.
QByteArray netbios_status_request(std::uint16_t transaction_id);

// The workstation name from a node status reply to the query with this id: the first unique name with suffix 0x00,
// trailing blanks and NULs trimmed. Nothing for a reply that is malformed, not ours, or whose name is not
// acceptable (see is_acceptable_host_name).
std::optional<QString> parse_netbios_status(const QByteArray& reply, std::uint16_t transaction_id);

} // namespace orvane
