#include "app/modules/bulwarx/inventory_rules.h"

#include "app/core/text.h"
#include "app/modules/bulwarx/rules.h"
#include "app/modules/sentrova/monitor_checks.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace orvane {

namespace {

struct PortRule {
    int first;
    int last;
    const char* rule;
    const char* service;
};

// Services that are risky wherever they answer.
constexpr PortRule PORT_RULES[] = {
    {21, 21, "ftp-open", "FTP"},
    {23, 23, "telnet-open", "Telnet"},
    {110, 110, "mail-plain", "POP3"},
    {139, 139, "smb-open", "NetBIOS session"},
    {143, 143, "mail-plain", "IMAP"},
    {445, 445, "smb-open", "SMB"},
    {512, 512, "rlogin-open", "rexec"},
    {513, 513, "rlogin-open", "rlogin"},
    {514, 514, "rlogin-open", "rsh"},
    {1883, 1883, "mqtt-plain", "MQTT"},
    {2375, 2375, "docker-api-open", "Docker API"},
    {3389, 3389, "rdp-open", "RDP"},
    {5900, 5909, "vnc-open", "VNC"},
    {6379, 6379, "redis-open", "Redis"},
    {9200, 9200, "elasticsearch-open", "Elasticsearch"},
    {11211, 11211, "memcached-open", "Memcached"},
    {27017, 27018, "mongodb-open", "MongoDB"},
};

// Ports that usually carry a web interface without and with TLS.
const std::set<int> PLAIN_WEB_PORTS{80, 81, 3000, 5000, 8000, 8008, 8080, 8081, 8888, 9000};
const std::set<int> TLS_WEB_PORTS{443, 4443, 5001, 8443, 9443};

bool known(const std::optional<QString>& value)
{
    const QString text = text_of(value).trimmed();
    return !text.isEmpty() && text != DASH && text != QLatin1String("Unknown");
}

Finding device_finding(const Device& device, const char* rule, int port, const QString& evidence)
{
    Finding finding = make_finding(QString::fromLatin1(rule), text_of(device.ip_address), port, evidence);
    finding.device_id = device.id;
    return finding;
}

} // namespace

std::vector<DeviceSnapshot> read_inventory(Session& session)
{
    std::vector<DeviceSnapshot> snapshots;
    std::unordered_map<qint64, std::size_t> index;
    for (const auto& device : session.query<Device>("ORDER BY id")) {
        index.emplace(device->id.value_or(0), snapshots.size());
        snapshots.push_back({*device, {}, {}});
    }
    for (const auto& port : session.query<OpenPort>("ORDER BY port, id")) {
        if (const auto it = index.find(port->device_id.value_or(-1)); it != index.end())
            snapshots[it->second].ports.push_back(*port);
    }
    for (const auto& service : session.query<WebService>("ORDER BY port, id")) {
        if (const auto it = index.find(service->device_id.value_or(-1)); it != index.end())
            snapshots[it->second].web_services.push_back(*service);
    }
    return snapshots;
}

std::vector<int> known_ports(const DeviceSnapshot& snapshot)
{
    std::set<int> ports;
    for (const OpenPort& port : snapshot.ports) {
        if (port.port && *port.port > 0 && *port.port <= 65535)
            ports.insert(static_cast<int>(*port.port));
    }
    for (const WebService& service : snapshot.web_services) {
        if (service.port && *service.port > 0 && *service.port <= 65535)
            ports.insert(static_cast<int>(*service.port));
    }
    return {ports.begin(), ports.end()};
}

std::vector<Finding> inventory_findings(const DeviceSnapshot& snapshot, const QDateTime& now)
{
    const Device& device = snapshot.device;
    std::vector<Finding> findings;

    std::optional<int> plain_web;
    bool tls_web = false;
    for (const OpenPort& open : snapshot.ports) {
        const int port = static_cast<int>(open.port.value_or(0));
        const QString seen = QStringLiteral("Port %1 open, last seen %2 (%3)")
                                 .arg(port)
                                 .arg(text_of(open.last_seen), text_of(open.source_module));
        for (const PortRule& rule : PORT_RULES) {
            if (port >= rule.first && port <= rule.last)
                findings.push_back(device_finding(
                    device, rule.rule, port, QStringLiteral("%1: %2").arg(QString::fromLatin1(rule.service), seen)));
        }
        if (PLAIN_WEB_PORTS.count(port) && !plain_web)
            plain_web = port;
        tls_web = tls_web || TLS_WEB_PORTS.count(port) > 0;
    }

    for (const WebService& service : snapshot.web_services) {
        const QString scheme = text_of(service.scheme).toLower();
        const int port = static_cast<int>(service.port.value_or(0));
        if (scheme == QLatin1String("http")) {
            if (!plain_web)
                plain_web = port;
            continue;
        }
        if (scheme != QLatin1String("https"))
            continue;
        tls_web = true;
        const QString checked = QStringLiteral("%1, checked %2").arg(text_of(service.url), text_of(service.last_checked));
        const QString expiry = text_of(service.ssl_expiry);
        const std::optional<int> days = certificate_days_left(expiry, now);
        if (days && *days < 0) {
            findings.push_back(device_finding(device, "cert-expired", port,
                                              QStringLiteral("%1: expired on %2").arg(checked, expiry)));
        } else if (days && *days <= 21) {
            Finding finding = device_finding(device, "cert-expiring", port,
                                             QStringLiteral("%1: expires in %2 (%3)").arg(checked, *days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(*days), expiry));
            finding.severity = *days <= 7 ? Severity::medium : *days <= 14 ? Severity::low : Severity::info;
            findings.push_back(std::move(finding));
        }
        const QString error = text_of(service.error_message);
        if (text_of(service.status) == QLatin1String("TLS Warning")
            && !error.startsWith(QLatin1String("Certificate Expired")))
            findings.push_back(device_finding(device, "cert-untrusted", port,
                                              QStringLiteral("%1: %2").arg(checked, error == DASH ? QStringLiteral("verification failed") : error)));
    }
    if (plain_web && !tls_web)
        findings.push_back(device_finding(device, "http-without-https", *plain_web,
                                          QStringLiteral("Port %1 serves http and the device has no https service known")
                                              .arg(*plain_web)));

    if (!known(device.name) && !known(device.detected_hostname) && !known(device.vendor))
        findings.push_back(device_finding(device, "unknown-device", 0,
                                          QStringLiteral("No name, host name or maker known; first seen %1")
                                              .arg(text_of(device.first_seen))));
    return findings;
}

} // namespace orvane
