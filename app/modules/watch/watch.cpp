#include "app/modules/watch/watch.h"

#include "app/modules/sockwell/port_list.h"

namespace orvane {

const Table& Watch::table()
{
    static const Table table = make_table<Watch>("watches",
        {
            column("id", &Watch::id, indexed()),
            column("network", &Watch::network),
            column("interval_s", &Watch::interval_s, defaulted(default_integer(WATCH_DEFAULT_INTERVAL_S))),
            column("scan_preset", &Watch::scan_preset),
            column("created_at", &Watch::created_at, defaulted(default_timestamp())),
            column("reachable", &Watch::reachable, defaulted(default_integer(1))),
        });
    return table;
}

std::optional<qint64> parse_duration_s(const QString& text)
{
    QString digits = text.trimmed();
    qint64 unit = 1;
    if (!digits.isEmpty()) {
        switch (digits.back().toLatin1()) {
        case 's': digits.chop(1); break;
        case 'm': unit = 60; digits.chop(1); break;
        case 'h': unit = 60 * 60; digits.chop(1); break;
        case 'd': unit = 24 * 60 * 60; digits.chop(1); break;
        default: break;
        }
    }
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const qint64 seconds = digits.toLongLong() * unit;
    if (seconds <= 0 || seconds > 366LL * 24 * 60 * 60)
        return std::nullopt;
    return seconds;
}

QString network_text(const Ipv4Network& network)
{
    return QStringLiteral("%1/%2").arg(address_text(network.network)).arg(network.prefix_length);
}

std::variant<Watch, QString> make_watch(const QString& network, qint64 interval_s, const QString& scan_preset)
{
    const NetworkParse parsed = parse_network(network.trimmed());
    if (parsed.status != NetworkParseStatus::ok)
        return network_refusal_title(parsed.status) + QStringLiteral(": ") + network_refusal_text(parsed.status);
    if (interval_s < WATCH_MIN_INTERVAL_S || interval_s > WATCH_MAX_INTERVAL_S)
        return QStringLiteral("Invalid Input: a watch's interval is from 1 minute to 24 hours.");
    Watch watch;
    watch.network = network_text(parsed.network);
    watch.interval_s = interval_s;
    if (!scan_preset.isEmpty()) {
        const PortPreset* preset = find_preset(scan_preset);
        if (!preset || preset->ports.isEmpty())
            return QStringLiteral("Invalid Input: unknown port preset \"%1\"; use \"Common Ports\", \"Web Ports\" or"
                                  " \"Admin Ports\".")
                .arg(scan_preset);
        watch.scan_preset = preset->name;
    }
    watch.reachable = 1;
    return watch;
}

std::optional<Ipv4Network> watch_network(const Watch& watch)
{
    const NetworkParse parsed = parse_network(watch.network.value_or(QString()));
    if (parsed.status != NetworkParseStatus::ok)
        return std::nullopt;
    return parsed.network;
}

bool network_contains(const Ipv4Network& network, std::uint32_t address)
{
    const std::uint32_t mask = network.prefix_length == 0 ? 0 : ~std::uint32_t{0} << (32 - network.prefix_length);
    return (address & mask) == network.network;
}

bool network_within(const Ipv4Network& inner, const Ipv4Network& outer)
{
    return inner.prefix_length >= outer.prefix_length && network_contains(outer, inner.network);
}

namespace {

[[maybe_unused]] const bool watch_table_registered = [] {
    register_table(Watch::table());
    return true;
}();

} // namespace

} // namespace orvane
