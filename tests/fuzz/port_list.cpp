// The port-list parser: its result matches a plain reference that marks each part's ports in a table, and a scan
// request that passes never carries more than MAX_SCAN_PORTS ports.

#include "app/modules/sockwell/port_list.h"
#include "tests/fuzz/fuzz_check.h"

#include <QRegularExpression>
#include <QString>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Leading zeros do not count; at most five digits and 65535 remain.
std::optional<int> reference_port(QString digits)
{
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    const int value = digits.size() <= 5 ? digits.toInt() : 65536;
    return value <= 65535 ? std::optional<int>(value) : std::nullopt;
}

std::vector<int> reference_ports(const QString& text)
{
    static const QRegularExpression part_pattern(QStringLiteral("^([0-9]+)(?:-([0-9]+))?$"));
    auto marked = std::make_unique<std::bitset<65536>>();
    for (const QString& raw : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = part_pattern.match(raw.trimmed());
        if (!match.hasMatch())
            continue;
        const auto low = reference_port(match.captured(1));
        const auto high = match.hasCaptured(2) ? reference_port(match.captured(2)) : low;
        if (!low || !high || *low < 1)
            continue;
        for (int port = *low; port <= *high; ++port)
            marked->set(static_cast<std::size_t>(port));
    }
    std::vector<int> ports;
    for (int port = 1; port <= 65535; ++port) {
        if (marked->test(static_cast<std::size_t>(port)))
            ports.push_back(port);
    }
    return ports;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<int> ports = parse_ports(text);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        FUZZ_CHECK(ports[i] >= 1 && ports[i] <= 65535);
        FUZZ_CHECK(i == 0 || ports[i - 1] < ports[i]);
    }
    FUZZ_CHECK(ports == reference_ports(text));

    const ScanRequestCheck check = check_scan_request(QStringLiteral("127.0.0.1"), text);
    FUZZ_CHECK(check.ok == (!ports.empty() && ports.size() <= static_cast<std::size_t>(MAX_SCAN_PORTS)));
    if (check.ok)
        FUZZ_CHECK(check.ports == ports);
    return 0;
}
