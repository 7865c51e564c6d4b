#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace orvane::test {

// Writes NetBIOS name service and (m)DNS messages byte by byte, for parser tests and fake responders.
class WireWriter final {
public:
    WireWriter& u8(unsigned value);
    WireWriter& u16(unsigned value);
    WireWriter& u32(std::uint32_t value);
    WireWriter& bytes(QByteArrayView data);
    WireWriter& header(std::uint16_t id, std::uint16_t flags, unsigned questions, unsigned answers);
    // "a.b" as labels; name() ends with the root label, labels() leaves room for a pointer().
    WireWriter& name(QByteArrayView dotted);
    WireWriter& labels(QByteArrayView dotted);
    WireWriter& pointer(qsizetype offset);
    // A resource record's type, class and TTL, then its data behind a length.
    WireWriter& record(std::uint16_t type, std::uint16_t rr_class, std::uint32_t ttl, QByteArrayView data);

    qsizetype size() const { return data_.size(); }
    const QByteArray& data() const { return data_; }

private:
    QByteArray data_;
};

// Overwrites the big-endian 16 bits at offset.
void put_u16(QByteArray& message, qsizetype offset, unsigned value);

} // namespace orvane::test
