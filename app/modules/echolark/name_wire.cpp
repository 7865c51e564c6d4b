#include "app/modules/echolark/name_wire.h"

namespace orvane {

namespace {

constexpr int MAX_WIRE_NAME = 255;
constexpr std::uint8_t LABEL_TYPE_MASK = 0xC0;
constexpr std::uint8_t POINTER = 0xC0;

constexpr std::uint16_t FLAG_RESPONSE = 0x8000;
constexpr std::uint16_t OPCODE_MASK = 0x7800;
constexpr std::uint16_t RCODE_MASK = 0x000F;

} // namespace

std::uint16_t read_u16(QByteArrayView message, qsizetype offset)
{
    const auto byte = [&](qsizetype i) { return static_cast<std::uint8_t>(message[offset + i]); };
    return static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
}

std::optional<ReplyHeader> read_reply_header(QByteArrayView message, std::uint16_t id)
{
    if (message.size() < NAME_HEADER_SIZE || read_u16(message, 0) != id)
        return std::nullopt;
    const std::uint16_t flags = read_u16(message, 2);
    if (!(flags & FLAG_RESPONSE) || (flags & OPCODE_MASK) != 0 || (flags & RCODE_MASK) != 0)
        return std::nullopt;
    return ReplyHeader{read_u16(message, 4), read_u16(message, 6)};
}

std::optional<WireName> read_wire_name(QByteArrayView message, qsizetype offset)
{
    WireName name;
    qsizetype stretch_start = offset;
    qsizetype pos = offset;
    bool jumped = false;
    int wire_length = 1; // the root label
    while (true) {
        if (pos >= message.size())
            return std::nullopt;
        const auto length = static_cast<std::uint8_t>(message[pos]);
        if ((length & LABEL_TYPE_MASK) == POINTER) {
            if (pos + 1 >= message.size())
                return std::nullopt;
            const qsizetype target = read_u16(message, pos) & 0x3FFF;
            if (target < NAME_HEADER_SIZE || target >= stretch_start)
                return std::nullopt;
            if (!jumped)
                name.end = pos + 2;
            jumped = true;
            stretch_start = pos = target;
            continue;
        }
        if (length & LABEL_TYPE_MASK)
            return std::nullopt;
        if (length == 0)
            break;
        wire_length += 1 + length;
        if (wire_length > MAX_WIRE_NAME || pos + 1 + length > message.size())
            return std::nullopt;
        const QByteArrayView label = message.sliced(pos + 1, length);
        if (label.contains('.'))
            return std::nullopt;
        if (!name.text.isEmpty())
            name.text += '.';
        name.text += label;
        pos += 1 + length;
    }
    if (!jumped)
        name.end = pos + 1;
    return name;
}

} // namespace orvane
