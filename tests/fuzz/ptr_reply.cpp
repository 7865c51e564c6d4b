// The PTR reply parser: a name it gives is acceptable and is given for the reply's own id only. Where c-ares's own
// parser can read the same reply (one question, one answer, a name of plain host name characters), it finds the
// same name, or no data when the answer carries the mDNS cache-flush bit that c-ares does not accept.

#include "app/modules/echolark/host_name.h"
#include "app/modules/echolark/name_wire.h"
#include "app/modules/echolark/ptr_reply.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <ares.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

constexpr std::uint32_t ADDRESS = 0xC0A80105; // 192.168.1.5, the address the seed corpus answers for

// The characters c-ares 1.18 takes in a PTR target; it refuses the reply for any other.
bool plain_host_name(const QByteArray& name)
{
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '/';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The reply's own id, so that the parser gets past the first check.
    const auto id = static_cast<std::uint16_t>(size >= 2 ? data[0] << 8 | data[1] : 0);
    const std::optional<QString> name = parse_ptr_reply(reply, ADDRESS, id);
    if (!name)
        return 0;

    const QByteArray utf8 = name->toUtf8();
    FUZZ_CHECK(reply.size() >= NAME_HEADER_SIZE);
    FUZZ_CHECK(is_acceptable_host_name(utf8));
    FUZZ_CHECK(!parse_ptr_reply(reply, ADDRESS, id ^ 1));

    const ReplyHeader header = *read_reply_header(reply, id);
    if (header.question_count != 1 || header.answer_count != 1 || !plain_host_name(utf8))
        return 0;
    hostent* host = nullptr;
    const in_addr address{htonl(ADDRESS)};
    const int status = ares_parse_ptr_reply(data, static_cast<int>(size), &address, sizeof address, AF_INET, &host);
    FUZZ_CHECK(status == ARES_SUCCESS || status == ARES_ENODATA);
    if (host) {
        FUZZ_CHECK(utf8 == host->h_name);
        ares_free_hostent(host);
    }
    return 0;
}
