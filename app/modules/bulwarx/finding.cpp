#include "app/modules/bulwarx/finding.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace orvane {

namespace {

constexpr std::array<std::pair<Severity, const char*>, 4> SEVERITIES{{
    {Severity::info, "info"},
    {Severity::low, "low"},
    {Severity::medium, "medium"},
    {Severity::high, "high"},
}};

constexpr std::array<std::pair<FindingSource, const char*>, 4> SOURCES{{
    {FindingSource::inventory, "inventory"},
    {FindingSource::tls, "tls"},
    {FindingSource::ssh, "ssh"},
    {FindingSource::http, "http"},
}};

template <class E, std::size_t N>
QString table_text(const std::array<std::pair<E, const char*>, N>& table, E value)
{
    for (const auto& [entry, text] : table) {
        if (entry == value)
            return QString::fromLatin1(text);
    }
    return {};
}

template <class E, std::size_t N>
std::optional<E> value_of(const std::array<std::pair<E, const char*>, N>& table, const QString& text)
{
    for (const auto& [entry, name] : table) {
        if (text == QLatin1String(name))
            return entry;
    }
    return std::nullopt;
}

// IPv4 addresses by value (10.0.0.9 before 10.0.0.10); anything else after them, by text.
std::pair<int, quint32> address_key(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    quint32 value = 0;
    bool ok = parts.size() == 4;
    for (const QString& part : parts) {
        bool number = false;
        const uint octet = part.toUInt(&number);
        ok = ok && number && octet <= 255;
        value = (value << 8) | (octet & 0xFF);
    }
    return {ok ? 0 : 1, ok ? value : 0};
}

} // namespace

QString severity_text(Severity severity)
{
    return table_text(SEVERITIES, severity);
}

std::optional<Severity> severity_from_text(const QString& text)
{
    return value_of(SEVERITIES, text);
}

QString source_text(FindingSource source)
{
    return table_text(SOURCES, source);
}

std::optional<FindingSource> source_from_text(const QString& text)
{
    return value_of(SOURCES, text);
}

nlohmann::ordered_json finding_json(const Finding& finding)
{
    nlohmann::ordered_json json;
    json["id"] = finding.id.toStdString();
    json["severity"] = severity_text(finding.severity).toStdString();
    json["device"] = finding.device.toStdString();
    json["port"] = finding.port > 0 ? nlohmann::ordered_json(finding.port) : nlohmann::ordered_json();
    json["title"] = finding.title.toStdString();
    json["evidence"] = finding.evidence.toStdString();
    json["fix"] = finding.fix.toStdString();
    return json;
}

bool finding_before(const Finding& a, const Finding& b)
{
    if (a.severity != b.severity)
        return a.severity > b.severity;
    const auto key_a = address_key(a.device);
    const auto key_b = address_key(b.device);
    if (key_a != key_b)
        return key_a < key_b;
    if (a.device != b.device)
        return a.device < b.device;
    if (a.port != b.port)
        return a.port < b.port;
    return a.id < b.id;
}

void sort_findings(std::vector<Finding>& findings)
{
    std::stable_sort(findings.begin(), findings.end(), finding_before);
}

} // namespace orvane
