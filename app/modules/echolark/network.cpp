#include "app/modules/echolark/network.h"

#include <QList>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace orvane {

namespace {

// One to three ASCII digits without a leading zero, at most max_value.
bool parse_decimal(QStringView text, int max_digits, unsigned max_value, unsigned& value)
{
    if (text.isEmpty() || text.size() > max_digits)
        return false;
    if (text.size() > 1 && text.front() == QLatin1Char('0'))
        return false;
    unsigned result = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        result = result * 10 + static_cast<unsigned>(c.unicode() - u'0');
    }
    if (result > max_value)
        return false;
    value = result;
    return true;
}

bool parse_ipv4(QStringView text, std::uint32_t& address)
{
    std::uint32_t result = 0;
    int parts = 0;
    for (const QStringView part : text.split(QLatin1Char('.'))) {
        unsigned octet = 0;
        if (++parts > 4 || !parse_decimal(part, 3, 255, octet))
            return false;
        result = (result << 8) | octet;
    }
    if (parts != 4)
        return false;
    address = result;
    return true;
}

bool is_ipv6_network(QStringView address, QStringView prefix, bool has_prefix)
{
    // inet_pton stops at a NUL, which would make "::\0junk" an address.
    if (!address.contains(QLatin1Char(':')) || address.contains(QChar(u'\0')))
        return false;
    unsigned length = 0;
    if (has_prefix && !parse_decimal(prefix, 3, 128, length))
        return false;
    unsigned char bytes[16];
    return inet_pton(AF_INET6, address.toString().toLatin1().constData(), bytes) == 1;
}

} // namespace

std::uint32_t Ipv4Network::first_host() const
{
    return prefix_length >= 31 ? network : network + 1;
}

std::uint32_t Ipv4Network::last_host() const
{
    const std::uint32_t host_mask = prefix_length == 0 ? 0xFFFFFFFFu : (std::uint32_t{1} << (32 - prefix_length)) - 1;
    const std::uint32_t broadcast = network | host_mask;
    return prefix_length >= 31 ? broadcast : broadcast - 1;
}

std::uint64_t Ipv4Network::host_count() const
{
    return std::uint64_t{last_host()} - first_host() + 1;
}

NetworkParse parse_network(const QString& text)
{
    NetworkParse result;
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const bool has_prefix = slash >= 0;
    const QStringView address_part = has_prefix ? QStringView(text).left(slash) : QStringView(text);
    const QStringView prefix_part = has_prefix ? QStringView(text).mid(slash + 1) : QStringView();

    if (is_ipv6_network(address_part, prefix_part, has_prefix)) {
        result.status = NetworkParseStatus::ipv6;
        return result;
    }

    std::uint32_t address = 0;
    unsigned prefix = 32;
    if (!parse_ipv4(address_part, address) || (has_prefix && !parse_decimal(prefix_part, 2, 32, prefix)))
        return result;

    const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    result.network.network = address & mask;
    result.network.prefix_length = static_cast<int>(prefix);
    result.status =
        result.network.host_count() > MAX_SWEEP_HOSTS ? NetworkParseStatus::too_large : NetworkParseStatus::ok;
    return result;
}

QString network_refusal_title(NetworkParseStatus status)
{
    switch (status) {
    case NetworkParseStatus::too_large:
        return QStringLiteral("Network Too Large");
    case NetworkParseStatus::ipv6:
        return QStringLiteral("Unsupported Network");
    default:
        return QStringLiteral("Invalid Input");
    }
}

QString network_refusal_text(NetworkParseStatus status)
{
    switch (status) {
    case NetworkParseStatus::ok:
        return {};
    case NetworkParseStatus::invalid:
        return QStringLiteral("Please enter a valid CIDR subnet, e.g. 192.168.1.0/24");
    case NetworkParseStatus::ipv6:
        return QStringLiteral("IPv6 networks are not swept. Enter an IPv4 subnet of /16 or smaller.");
    case NetworkParseStatus::too_large:
        return QStringLiteral("Networks larger than /16 are not swept. Choose a smaller subnet.");
    }
    return {};
}

QString address_text(std::uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

std::optional<std::uint32_t> parse_address(QStringView text)
{
    std::uint32_t address = 0;
    if (!parse_ipv4(text, address))
        return std::nullopt;
    return address;
}

} // namespace orvane
