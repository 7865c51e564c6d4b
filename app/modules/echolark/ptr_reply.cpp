#include "app/modules/echolark/ptr_reply.h"

#include "app/modules/echolark/host_name.h"
#include "app/modules/echolark/name_wire.h"
#include "app/modules/echolark/network.h"

#include <QtEndian>

#include <ares.h>

namespace orvane {

namespace {

constexpr std::uint16_t TYPE_CNAME = 5;
// mDNS uses the top bit of the class: unicast-response in questions, cache-flush in answers.
constexpr std::uint16_t CLASS_MASK = 0x7FFF;

bool same_name(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString reverse_ptr_name(std::uint32_t address)
{
    return address_text(qbswap(address)) + QStringLiteral(".in-addr.arpa");
}

QByteArray ptr_query(std::uint32_t address, std::uint16_t id)
{
    unsigned char* buffer = nullptr;
    int length = 0;
    if (ares_create_query(reverse_ptr_name(address).toLatin1().constData(), CLASS_IN, TYPE_PTR, id, 0, &buffer,
                          &length, 0)
        != ARES_SUCCESS)
        return {};
    QByteArray packet(reinterpret_cast<const char*>(buffer), length);
    ares_free_string(buffer);
    return packet;
}

std::optional<QString> parse_ptr_reply(const QByteArray& reply, std::uint32_t address, std::uint16_t id)
{
    const std::optional<ReplyHeader> header = read_reply_header(reply, id);
    if (!header || header->question_count > 1)
        return std::nullopt;
    const QByteArray reverse_name = reverse_ptr_name(address).toLatin1();

    qsizetype pos = NAME_HEADER_SIZE;
    if (header->question_count == 1) {
        const std::optional<WireName> question = read_wire_name(reply, pos);
        if (!question || question->end + QUESTION_FIXED_SIZE > reply.size())
            return std::nullopt;
        pos = question->end;
        if (!same_name(question->text, reverse_name) || read_u16(reply, pos) != TYPE_PTR
            || (read_u16(reply, pos + 2) & CLASS_MASK) != CLASS_IN)
            return std::nullopt;
        pos += QUESTION_FIXED_SIZE;
    }

    // Answers in order; a CNAME for the name sought (a classless delegation) moves the search to its target. The
    // whole section is read, so a reply with a broken record or a count beyond its data gives nothing.
    QByteArray owner = reverse_name;
    std::optional<QByteArray> found;
    for (int i = 0; i < header->answer_count; ++i) {
        const std::optional<WireName> rr_name = read_wire_name(reply, pos);
        if (!rr_name || rr_name->end + RR_FIXED_SIZE > reply.size())
            return std::nullopt;
        pos = rr_name->end;
        const std::uint16_t type = read_u16(reply, pos);
        const std::uint16_t rr_class = read_u16(reply, pos + 2) & CLASS_MASK;
        const qsizetype rdata_length = read_u16(reply, pos + 8);
        const qsizetype rdata = pos + RR_FIXED_SIZE;
        if (rdata + rdata_length > reply.size())
            return std::nullopt;
        pos = rdata + rdata_length;
        if (found || rr_class != CLASS_IN || (type != TYPE_PTR && type != TYPE_CNAME)
            || !same_name(rr_name->text, owner))
            continue;
        // The target fills the record data exactly, though its pointers may reach back into the message.
        std::optional<WireName> target = read_wire_name(reply, rdata);
        if (!target || target->end != pos)
            return std::nullopt;
        if (type == TYPE_CNAME)
            owner = std::move(target->text);
        else
            found = std::move(target->text);
    }
    if (!found || !is_acceptable_host_name(*found))
        return std::nullopt;
    return QString::fromUtf8(*found);
}

} // namespace orvane
