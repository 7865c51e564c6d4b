#include "tests/support/wire_writer.h"

#include <QList>

namespace orvane::test {

WireWriter& WireWriter::u8(unsigned value)
{
    data_ += static_cast<char>(value & 0xFF);
    return *this;
}

WireWriter& WireWriter::u16(unsigned value)
{
    return u8(value >> 8).u8(value);
}

WireWriter& WireWriter::u32(std::uint32_t value)
{
    return u16(value >> 16).u16(value);
}

WireWriter& WireWriter::bytes(QByteArrayView data)
{
    data_ += data;
    return *this;
}

WireWriter& WireWriter::header(std::uint16_t id, std::uint16_t flags, unsigned questions, unsigned answers)
{
    return u16(id).u16(flags).u16(questions).u16(answers).u16(0).u16(0);
}

WireWriter& WireWriter::name(QByteArrayView dotted)
{
    return labels(dotted).u8(0);
}

WireWriter& WireWriter::labels(QByteArrayView dotted)
{
    if (dotted.isEmpty())
        return *this;
    for (const QByteArray& label : dotted.toByteArray().split('.'))
        u8(static_cast<unsigned>(label.size())).bytes(label);
    return *this;
}

WireWriter& WireWriter::pointer(qsizetype offset)
{
    return u16(0xC000 | static_cast<unsigned>(offset));
}

WireWriter& WireWriter::record(std::uint16_t type, std::uint16_t rr_class, std::uint32_t ttl, QByteArrayView data)
{
    return u16(type).u16(rr_class).u32(ttl).u16(static_cast<unsigned>(data.size())).bytes(data);
}

void put_u16(QByteArray& message, qsizetype offset, unsigned value)
{
    message[offset] = static_cast<char>((value >> 8) & 0xFF);
    message[offset + 1] = static_cast<char>(value & 0xFF);
}

} // namespace orvane::test
