#include "app/modules/sockwell/port_list.h"

#include <QStringView>

#include <algorithm>
#include <optional>
#include <utility>

namespace orvane {

namespace {

constexpr int MIN_PORT = 1;
constexpr int MAX_PORT = 65535;

bool is_ascii_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The value of a run of ASCII digits, or nothing for anything else or a value above 65535.
// Leading zeros are skipped first, so no run of digits can overflow.
std::optional<int> port_number(QStringView digits)
{
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), is_ascii_digit))
        return std::nullopt;
    qsizetype first = 0;
    while (first < digits.size() - 1 && digits[first] == QLatin1Char('0'))
        ++first;
    digits = digits.mid(first);
    if (digits.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    if (value > MAX_PORT)
        return std::nullopt;
    return value;
}

} // namespace

const PortPreset* find_preset(const QString& name)
{
    const auto it = std::find_if(PRESETS.begin(), PRESETS.end(), [&](const PortPreset& p) { return p.name == name; });
    return it == PRESETS.end() ? nullptr : &*it;
}

std::vector<int> parse_ports(const QString& text)
{
    // Collect intervals and merge them, so a long list of wide ranges costs no more than their union.
    std::vector<std::pair<int, int>> spans;
    for (const QStringView raw : QStringView(text).tokenize(u',')) {
        const QStringView part = raw.trimmed();
        if (part.isEmpty())
            continue;
        if (part.contains(u'-')) {
            const qsizetype hyphen = part.indexOf(u'-');
            const QStringView low = part.left(hyphen);
            const QStringView high = part.mid(hyphen + 1);
            if (high.contains(u'-'))
                continue;
            const auto start = port_number(low);
            const auto end = port_number(high);
            if (start && end && *start >= MIN_PORT && *start <= *end)
                spans.emplace_back(*start, *end);
            continue;
        }
        const auto port = port_number(part);
        if (port && *port >= MIN_PORT)
            spans.emplace_back(*port, *port);
    }

    std::sort(spans.begin(), spans.end());
    std::vector<int> ports;
    int next = MIN_PORT;
    for (const auto& [start, end] : spans) {
        for (int port = std::max(start, next); port <= end; ++port)
            ports.push_back(port);
        next = std::max(next, end + 1);
    }
    return ports;
}

QString target_from_chooser_text(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype label = trimmed.indexOf(QLatin1String(" ("));
    if (label >= 0 && trimmed.endsWith(QLatin1Char(')')))
        return trimmed.left(label);
    return trimmed;
}

bool is_valid_ipv4(const QString& text)
{
    int parts = 0;
    for (const QStringView part : QStringView(text).tokenize(u'.')) {
        if (++parts > 4 || part.isEmpty() || part.size() > 3)
            return false;
        if (!std::all_of(part.begin(), part.end(), is_ascii_digit))
            return false;
        if (part.size() > 1 && part[0] == QLatin1Char('0'))
            return false;
        int value = 0;
        for (const QChar c : part)
            value = value * 10 + (c.unicode() - u'0');
        if (value > 255)
            return false;
    }
    return parts == 4;
}

ScanRequestCheck check_scan_request(const QString& chooser_text, const QString& ports_text)
{
    ScanRequestCheck check;
    check.target = target_from_chooser_text(chooser_text);
    if (check.target.isEmpty()) {
        check.title = QStringLiteral("Invalid Target");
        check.text = QStringLiteral("Please enter a target IP.");
        return check;
    }
    if (!is_valid_ipv4(check.target)) {
        check.title = QStringLiteral("Invalid IP");
        check.text = QStringLiteral("Please enter a valid IPv4 address.");
        return check;
    }
    check.ports = parse_ports(ports_text);
    if (check.ports.empty()) {
        check.title = QStringLiteral("Invalid Ports");
        check.text = QStringLiteral("Please enter valid port numbers (1-65535).");
        return check;
    }
    if (check.ports.size() > static_cast<std::size_t>(MAX_SCAN_PORTS)) {
        check.title = QStringLiteral("Too Many Ports");
        check.text = QStringLiteral("Please select 10,000 ports or fewer for safe scanning.");
        return check;
    }
    check.ok = true;
    return check;
}

} // namespace orvane
