#pragma once

#include <QString>

#include <array>
#include <vector>

namespace orvane {

// A named port list; `ports` is the exact text that goes into the ports field.
struct PortPreset {
    QString name;
    QString ports;
};

// The presets in the order the preset chooser offers them. "Custom" has no list of its own.
inline const std::array<PortPreset, 4> PRESETS{{
    {QStringLiteral("Common Ports"),
     QStringLiteral("21,22,23,25,53,80,110,139,143,443,445,587,993,995,3306,3389,5432,5900,8000,8080,8443")},
    {QStringLiteral("Web Ports"), QStringLiteral("80,443,3000,5000,5173,8000,8080,8443,9000,9443")},
    {QStringLiteral("Admin Ports"), QStringLiteral("22,80,443,445,3389,5900,8006,8080,8443,9090,9443")},
    {QStringLiteral("Custom"), QString()},
}};

inline const QString DEFAULT_PRESET = QStringLiteral("Common Ports");
inline const QString CUSTOM_PRESET = QStringLiteral("Custom");

// The most distinct ports one scan may probe.
inline constexpr int MAX_SCAN_PORTS = 10000;

// The preset with that name, or null.
const PortPreset* find_preset(const QString& name);

// The distinct ports 1..65535 that a comma-separated list of ports and ranges names, ascending.
// Parts that do not parse are ignored; it never fails.
std::vector<int> parse_ports(const QString& text);

// The target address from the target chooser's text: "192.168.1.20 (nas01)" gives "192.168.1.20".
QString target_from_chooser_text(const QString& text);

// Strict dotted-decimal IPv4: four parts of one to three digits, each at most 255, no leading zeros.
bool is_valid_ipv4(const QString& text);

// The outcome of the checks a scan request must pass; when ok is false, title and text are its warning.
struct ScanRequestCheck {
    bool ok = false;
    QString title;
    QString text;
    QString target;
    std::vector<int> ports;
};

// Runs the four checks in their order and stops at the first that fails.
ScanRequestCheck check_scan_request(const QString& chooser_text, const QString& ports_text);

} // namespace orvane
