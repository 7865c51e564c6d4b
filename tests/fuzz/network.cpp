// The CIDR parser of the sweep: its addresses are exactly those inet_pton reads, and the network it gives is sound.

#include "app/modules/echolark/network.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    const NetworkParse parsed = parse_network(text);

    // inet_pton reads a C string: only inputs without a NUL can be compared with it.
    const qsizetype slash = bytes.indexOf('/');
    const QByteArray address = slash < 0 ? bytes : bytes.left(slash);
    in_addr reference{};
    const bool comparable = std::memchr(data, 0, size) == nullptr;
    const bool reference_accepts = comparable && inet_pton(AF_INET, address.constData(), &reference) == 1;
    if (slash < 0 && reference_accepts)
        FUZZ_CHECK(parsed.status == NetworkParseStatus::ok && parsed.network.prefix_length == 32);
    if (parsed.status == NetworkParseStatus::ipv6) {
        in6_addr reference6{};
        FUZZ_CHECK(comparable && inet_pton(AF_INET6, address.constData(), &reference6) == 1);
    }
    if (parsed.status == NetworkParseStatus::invalid || parsed.status == NetworkParseStatus::ipv6)
        return 0;

    const Ipv4Network& net = parsed.network;
    FUZZ_CHECK(comparable && reference_accepts);
    FUZZ_CHECK(net.prefix_length >= 0 && net.prefix_length <= 32);
    const std::uint32_t host_bits = net.prefix_length == 0 ? 0xFFFFFFFFu : (1u << (32 - net.prefix_length)) - 1;
    FUZZ_CHECK((net.network & host_bits) == 0);
    FUZZ_CHECK((ntohl(reference.s_addr) & ~host_bits) == net.network);
    FUZZ_CHECK(net.first_host() <= net.last_host());
    FUZZ_CHECK((parsed.status == NetworkParseStatus::ok) == (net.host_count() <= MAX_SWEEP_HOSTS));

    // Its own printed form reads back as the same network.
    const NetworkParse again =
        parse_network(address_text(net.network) + QLatin1Char('/') + QString::number(net.prefix_length));
    FUZZ_CHECK(again.status == parsed.status);
    FUZZ_CHECK(again.network.network == net.network && again.network.prefix_length == net.prefix_length);
    return 0;
}
