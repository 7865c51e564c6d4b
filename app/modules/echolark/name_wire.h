#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace orvane {

// The message layout that NetBIOS name service and (m)DNS share: a 12-byte header, then names as length-prefixed
// labels with compression pointers.
inline constexpr qsizetype NAME_HEADER_SIZE = 12;
// What follows a question's name (type, class) and a record's name (type, class, TTL, data length).
inline constexpr qsizetype QUESTION_FIXED_SIZE = 4;
inline constexpr qsizetype RR_FIXED_SIZE = 10;
inline constexpr std::uint16_t CLASS_IN = 1;
inline constexpr std::uint16_t TYPE_PTR = 12;

// Big-endian 16 bits at offset; the caller has checked the bounds.
std::uint16_t read_u16(QByteArrayView message, qsizetype offset);

struct ReplyHeader {
    std::uint16_t question_count = 0;
    std::uint16_t answer_count = 0;
};

// The header of a reply to our query with this id: the response bit set, a standard query, no error code.
std::optional<ReplyHeader> read_reply_header(QByteArrayView message, std::uint16_t id);

struct WireName {
    QByteArray text;   // the labels' bytes as received, joined by dots; empty for the root name
    qsizetype end = 0; // just past the name where it is written, its first pointer included
};

// The name at offset. Refused: anything past the end, more than 255 bytes on the wire, a label type other than
// plain or pointer, a pointer into the header or to anywhere at or after the start of the run of labels it ends (so
// every jump goes back and a chain always ends), and a dot inside a label (it would read as two labels).
std::optional<WireName> read_wire_name(QByteArrayView message, qsizetype offset);

} // namespace orvane
