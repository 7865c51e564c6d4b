#include "app/modules/sentrova/monitor.h"

#include "app/core/text.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/pagethrum/url_parts.h"
#include "app/modules/sockwell/port_list.h"

#include <algorithm>
#include <stdexcept>

#include <QLocale>

#ifndef _WIN32
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

namespace orvane {

QString kind_text(MonitorKind kind)
{
    switch (kind) {
    case MonitorKind::host:
        return QStringLiteral("host");
    case MonitorKind::port:
        return QStringLiteral("port");
    case MonitorKind::web:
        return QStringLiteral("web");
    }
    return {};
}

std::optional<MonitorKind> kind_from_text(const QString& text)
{
    for (MonitorKind kind : {MonitorKind::host, MonitorKind::port, MonitorKind::web}) {
        if (kind_text(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QString state_text(HeartbeatState state)
{
    switch (state) {
    case HeartbeatState::up:
        return QStringLiteral("up");
    case HeartbeatState::down:
        return QStringLiteral("down");
    case HeartbeatState::warning:
        return QStringLiteral("warning");
    }
    return {};
}

std::optional<HeartbeatState> state_from_text(const QString& text)
{
    for (HeartbeatState state : {HeartbeatState::up, HeartbeatState::down, HeartbeatState::warning}) {
        if (state_text(state) == text)
            return state;
    }
    return std::nullopt;
}

namespace {

QString dotted(quint32 value)
{
    return QStringLiteral("%1.%2.%3.%4").arg(value >> 24).arg((value >> 16) & 0xFF).arg((value >> 8) & 0xFF).arg(
        value & 0xFF);
}

} // namespace

QString meaningless_address(const QString& address, const std::vector<QString>& local_broadcasts)
{
    const std::optional<quint32> value = ipv4_value(address);
    if (!value)
        return {};
    const quint32 first = *value >> 24;
    if (first == 0)
        return QStringLiteral("%1 names no host (0.0.0.0/8 means \"this network\"); please enter the address of "
                              "the host to watch.")
            .arg(address);
    if (*value == 0xFFFFFFFF)
        return QStringLiteral("%1 is the broadcast address, which no single host answers; please enter the address "
                              "of the host to watch.")
            .arg(address);
    if (first >= 224 && first <= 239)
        return QStringLiteral("%1 is a multicast address, which no single host answers; please enter the address "
                              "of the host to watch.")
            .arg(address);
    if (first >= 240)
        return QStringLiteral("%1 is a reserved address (240.0.0.0/4) that no host uses; please enter the address "
                              "of the host to watch.")
            .arg(address);
    for (const QString& broadcast : local_broadcasts) {
        if (ipv4_value(broadcast) == value)
            return QStringLiteral("%1 is the broadcast address of one of this machine's networks, which no single "
                                  "host answers; please enter the address of the host to watch.")
                .arg(address);
    }
    return {};
}

std::vector<QString> local_broadcast_addresses()
{
    std::vector<QString> addresses;
#ifndef _WIN32
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return addresses;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_BROADCAST)
            || entry->ifa_broadaddr == nullptr)
            continue;
        const auto* broadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr);
        addresses.push_back(dotted(ntohl(broadcast->sin_addr.s_addr)));
    }
    ::freeifaddrs(interfaces);
#endif
    return addresses;
}

QString validate_monitor(const Monitor& monitor)
{
    if (monitor.interval_s < Monitor::MIN_INTERVAL_S || monitor.interval_s > Monitor::MAX_INTERVAL_S)
        return QStringLiteral("The interval must be from 10 seconds to 24 hours.");
    if (monitor.retries < 0 || monitor.retries > Monitor::MAX_RETRIES)
        return QStringLiteral("Retries must be from 0 to %1.").arg(Monitor::MAX_RETRIES);
    if (monitor.name.trimmed().isEmpty())
        return QStringLiteral("Please enter a name for the monitor.");
    const QString target = monitor.target.trimmed();
    if (target != monitor.target)
        return QStringLiteral("The target must not start or end with spaces.");
    switch (monitor.kind) {
    case MonitorKind::host:
    case MonitorKind::port:
        if (target.isEmpty())
            return QStringLiteral("Please enter a target IP.");
        if (!is_valid_ipv4(target))
            return QStringLiteral("Please enter a valid IPv4 address.");
        if (const QString problem = meaningless_address(target, local_broadcast_addresses()); !problem.isEmpty())
            return problem;
        if (monitor.kind == MonitorKind::port && (monitor.port < 1 || monitor.port > 65535))
            return QStringLiteral("Please enter a valid port number (1-65535).");
        break;
    case MonitorKind::web:
        if (target.toUtf8().size() > Monitor::MAX_URL_BYTES)
            return QStringLiteral("The URL must be at most %1 bytes long.")
                .arg(QLocale(QLocale::English).toString(Monitor::MAX_URL_BYTES));
        if (const QString problem = validate_url(target); !problem.isEmpty())
            return problem;
        if (has_masked_credentials(target))
            return QStringLiteral("Please type the URL's user and password again: they are shown as *** and go "
                                  "only to the server they were given for.");
        if (const QString problem = meaningless_address(split_url(target).host, local_broadcast_addresses());
            !problem.isEmpty())
            return problem;
        if (monitor.cert_critical_days < 0 || monitor.cert_critical_days > monitor.cert_warning_days
            || monitor.cert_warning_days > monitor.cert_notice_days || monitor.cert_notice_days > 3650)
            return QStringLiteral(
                "Certificate thresholds must be from 0 to 3650 days, each no larger than the one before.");
        break;
    }
    // After the target's own checks: a name taken from a target that is too long names the real fault.
    if (monitor.name.trimmed().toUcs4().size() > Monitor::MAX_NAME_CHARACTERS)
        return QStringLiteral("The name must be at most %1 characters long.").arg(Monitor::MAX_NAME_CHARACTERS);
    return {};
}

namespace {

bool has_text(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty() && *text != DASH;
}

QString device_label(const Device& device)
{
    if (has_text(device.name))
        return device.name->trimmed();
    if (has_text(device.detected_hostname))
        return device.detected_hostname->trimmed();
    return device.ip_address.value_or(QString());
}

const QString NAME_SEPARATOR = QStringLiteral(" \u2014 ");

} // namespace

Monitor monitor_from_device(const Device& device)
{
    Monitor monitor;
    monitor.kind = MonitorKind::host;
    monitor.target = device.ip_address.value_or(QString());
    monitor.name = device_label(device);
    monitor.device_id = device.id;
    return monitor;
}

QString monitor_target_text(const Monitor& monitor)
{
    switch (monitor.kind) {
    case MonitorKind::port:
        return monitor.target + QLatin1Char(':') + QString::number(monitor.port);
    case MonitorKind::web:
        return mask_url_credentials(monitor.target);
    case MonitorKind::host:
        break;
    }
    return monitor.target;
}

CertificateLevel certificate_level(const Monitor& monitor, int days_left)
{
    if (days_left <= monitor.cert_critical_days)
        return CertificateLevel::critical;
    if (days_left <= monitor.cert_warning_days)
        return CertificateLevel::warning;
    if (days_left <= monitor.cert_notice_days)
        return CertificateLevel::notice;
    return CertificateLevel::none;
}

int threshold_days(const Monitor& monitor, CertificateLevel level)
{
    switch (level) {
    case CertificateLevel::critical:
        return monitor.cert_critical_days;
    case CertificateLevel::warning:
        return monitor.cert_warning_days;
    default:
        return monitor.cert_notice_days;
    }
}

Monitor monitor_from_open_port(const OpenPort& port, const Device* device)
{
    Monitor monitor;
    monitor.kind = MonitorKind::port;
    monitor.target = port.ip_address.value_or(QString());
    monitor.port = static_cast<int>(port.port.value_or(0));
    monitor.device_id = port.device_id;
    if (device == nullptr) {
        monitor.name = monitor_target_text(monitor);
        return monitor;
    }
    const QString service =
        has_text(port.service_guess) ? port.service_guess->trimmed() : QStringLiteral("port %1").arg(monitor.port);
    monitor.name = device_label(*device) + NAME_SEPARATOR + service;
    return monitor;
}

Monitor monitor_from_web_service(const WebService& service, const Device* device)
{
    Monitor monitor;
    monitor.kind = MonitorKind::web;
    monitor.target = service.url.value_or(QString());
    monitor.device_id = service.device_id;
    if (device == nullptr) {
        // A URL's user and password stay out of the name, which is shown and logged.
        monitor.name = mask_url_credentials(monitor.target);
        return monitor;
    }
    // The scheme, and the port where it is not the scheme's own: "HTTPS", "HTTP 8080".
    QString what = monitor.target;
    try {
        const UrlParts parts = split_url(monitor.target);
        what = parts.scheme.toUpper();
        if (parts.port && *parts.port != (parts.scheme == QLatin1String("https") ? 443 : 80))
            what += QLatin1Char(' ') + QString::number(*parts.port);
    } catch (const std::invalid_argument&) {
        // A stored URL that no longer parses: its own text says what it is.
    }
    monitor.name = device_label(*device) + NAME_SEPARATOR + what;
    return monitor;
}

bool same_watch(const Monitor& a, const Monitor& b)
{
    return a.kind == b.kind && a.target == b.target && (a.kind != MonitorKind::port || a.port == b.port);
}

bool split_port_target(const QString& text, Monitor& monitor)
{
    if (text.isEmpty())
        return true;
    const auto colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString port = text.mid(colon + 1);
    const auto ascii_digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (port.isEmpty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ascii_digit))
        return false;
    monitor.target = text.left(colon);
    monitor.port = port.toInt();
    return true;
}

} // namespace orvane
