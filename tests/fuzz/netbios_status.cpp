// The NetBIOS node status parser: a name it gives is acceptable, is at most a NetBIOS name long, comes from the
// reply's own bytes, and is given for the reply's own transaction id only.

#include "app/modules/echolark/host_name.h"
#include "app/modules/echolark/name_wire.h"
#include "app/modules/echolark/netbios_status.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The reply's own id, so that the parser gets past the first check.
    const auto id = static_cast<std::uint16_t>(size >= 2 ? data[0] << 8 | data[1] : 0);
    const std::optional<QString> name = parse_netbios_status(reply, id);
    if (!name)
        return 0;

    const QByteArray utf8 = name->toUtf8();
    FUZZ_CHECK(reply.size() >= NAME_HEADER_SIZE);
    FUZZ_CHECK(is_acceptable_host_name(utf8));
    FUZZ_CHECK(utf8.size() <= 15);
    FUZZ_CHECK(reply.contains(utf8));
    FUZZ_CHECK(!parse_netbios_status(reply, id ^ 1));
    return 0;
}
