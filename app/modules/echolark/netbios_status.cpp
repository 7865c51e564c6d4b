#include "app/modules/echolark/netbios_status.h"

#include "app/modules/echolark/host_name.h"
#include "app/modules/echolark/name_wire.h"

namespace orvane {

namespace {

constexpr std::uint16_t TYPE_NBSTAT = 0x0021;
constexpr std::uint16_t NAME_FLAG_GROUP = 0x8000;

constexpr qsizetype NETBIOS_NAME_SIZE = 16; // 15 characters and the suffix byte
constexpr qsizetype NODE_NAME_SIZE = NETBIOS_NAME_SIZE + 2;
constexpr char WORKSTATION_SUFFIX = 0x00;

void append_u16(QByteArray& out, std::uint16_t value)
{
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xFF);
}

} // namespace

QByteArray netbios_status_request(std::uint16_t transaction_id)
{
    QByteArray packet;
    append_u16(packet, transaction_id);
    append_u16(packet, 0); // flags: a query, no broadcast
    append_u16(packet, 1);
    append_u16(packet, 0);
    append_u16(packet, 0);
    append_u16(packet, 0);

    // First-level encoding: each nibble of "*" and fifteen NULs becomes a letter from 'A'.
    QByteArray name(NETBIOS_NAME_SIZE, '\0');
    name[0] = '*';
    packet += static_cast<char>(2 * NETBIOS_NAME_SIZE);
    for (const char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        packet += static_cast<char>('A' + (byte >> 4));
        packet += static_cast<char>('A' + (byte & 0x0F));
    }
    packet += '\0';
    append_u16(packet, TYPE_NBSTAT);
    append_u16(packet, CLASS_IN);
    return packet;
}

std::optional<QString> parse_netbios_status(const QByteArray& reply, std::uint16_t transaction_id)
{
    const std::optional<ReplyHeader> header = read_reply_header(reply, transaction_id);
    if (!header || header->answer_count == 0)
        return std::nullopt;

    // Replies normally carry no question; one that echoes it has the name, type and class to step over.
    qsizetype pos = NAME_HEADER_SIZE;
    for (int i = 0; i < header->question_count; ++i) {
        const std::optional<WireName> question = read_wire_name(reply, pos);
        if (!question || question->end + QUESTION_FIXED_SIZE > reply.size())
            return std::nullopt;
        pos = question->end + QUESTION_FIXED_SIZE;
    }

    const std::optional<WireName> rr_name = read_wire_name(reply, pos);
    if (!rr_name || rr_name->end + RR_FIXED_SIZE > reply.size())
        return std::nullopt;
    pos = rr_name->end;
    if (read_u16(reply, pos) != TYPE_NBSTAT || read_u16(reply, pos + 2) != CLASS_IN)
        return std::nullopt;
    const qsizetype rdata_length = read_u16(reply, pos + 8);
    const qsizetype rdata = pos + RR_FIXED_SIZE;
    if (rdata_length < 1 || rdata + rdata_length > reply.size())
        return std::nullopt;

    const auto name_count = static_cast<std::uint8_t>(reply[rdata]);
    if (1 + name_count * NODE_NAME_SIZE > rdata_length)
        return std::nullopt;
    for (int i = 0; i < name_count; ++i) {
        const qsizetype entry = rdata + 1 + i * NODE_NAME_SIZE;
        const bool group = read_u16(reply, entry + NETBIOS_NAME_SIZE) & NAME_FLAG_GROUP;
        if (group || reply[entry + NETBIOS_NAME_SIZE - 1] != WORKSTATION_SUFFIX)
            continue;
        QByteArrayView name = QByteArrayView(reply).sliced(entry, NETBIOS_NAME_SIZE - 1);
        while (!name.isEmpty() && (name.back() == ' ' || name.back() == '\0'))
            name.chop(1);
        if (!is_acceptable_host_name(name))
            return std::nullopt;
        return QString::fromUtf8(name);
    }
    return std::nullopt;
}

} // namespace orvane
