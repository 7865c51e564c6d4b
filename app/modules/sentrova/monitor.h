#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace orvane {

struct Device;
struct OpenPort;
struct WebService;

enum class MonitorKind { host, port, web };

// One watched asset: what is checked, how often, and when its result counts as down or as a warning.
struct Monitor {
    static constexpr int DEFAULT_INTERVAL_S = 60;
    static constexpr int MIN_INTERVAL_S = 10;
    static constexpr int MAX_INTERVAL_S = 24 * 60 * 60;
    static constexpr int DEFAULT_RETRIES = 1;
    static constexpr int MAX_RETRIES = 10;
    // Room for any name a list, a label or a notification can show.
    static constexpr int MAX_NAME_CHARACTERS = 200;
    // Below the request lines that common web servers accept (8 KB and less) and what browsers keep.
    static constexpr int MAX_URL_BYTES = 2000;

    qint64 id = 0; // 0 until stored
    QString name;
    MonitorKind kind = MonitorKind::host;
    // An IPv4 address for host and port monitors, a URL for web monitors.
    QString target;
    int port = 0; // port monitors only
    int interval_s = DEFAULT_INTERVAL_S;
    // Failed checks in a row that still count as up (retrying); the next one counts as down.
    int retries = DEFAULT_RETRIES;
    bool paused = false;
    // Whether state changes and certificate thresholds raise a desktop notification.
    bool notify = true;
    // Web monitors: a certificate the checker does not trust counts as down instead of a warning.
    bool require_valid_cert = false;
    // Web monitors: days left on the certificate at which each threshold is crossed, largest first.
    int cert_notice_days = 21;
    int cert_warning_days = 14;
    int cert_critical_days = 7;
    std::optional<qint64> device_id; // the inventory device it was made from
    // Web monitors: the SHA-256 fingerprint of a certificate the user trusts ("Trust this certificate"); while the
    // same certificate is served, it counts as valid; another one is a warning. Empty: none.
    QString pinned_certificate;
    // The monitor it depends on to be reached (a gateway, a switch, a hypervisor): while that one is down, this
    // one's alerts are folded into its alert.
    std::optional<qint64> parent_id;

    bool operator==(const Monitor&) const = default;
};

enum class HeartbeatState { up, down, warning };

// The result of one check of one monitor.
struct Heartbeat {
    qint64 id = 0;
    qint64 monitor_id = 0;
    qint64 checked_at_ms = 0; // milliseconds since the epoch, UTC
    HeartbeatState state = HeartbeatState::down;
    std::optional<double> latency_ms;
    QString message;
    std::optional<int> cert_days_left;

    bool operator==(const Heartbeat&) const = default;
};

QString kind_text(MonitorKind kind);
std::optional<MonitorKind> kind_from_text(const QString& text);
QString state_text(HeartbeatState state);
std::optional<HeartbeatState> state_from_text(const QString& text);

// The target as shown, printed, exported and logged: "192.168.1.20:22" for a port monitor, the address of a host
// monitor, a web monitor's URL with its user and password as "***" (they stay in `target`, for the check alone).
QString monitor_target_text(const Monitor& monitor);
// Takes a port target typed as IP:PORT apart into the monitor's target and port; what is left is for
// validate_monitor to judge, so that the messages are the same everywhere. False when the text names no port
// (an empty text counts as fine: it is refused later as a missing target).
bool split_port_target(const QString& text, Monitor& monitor);

// How close a certificate is to its expiry, by the monitor's thresholds; ordered, none < notice < ... .
enum class CertificateLevel { none, notice, warning, critical };
CertificateLevel certificate_level(const Monitor& monitor, int days_left);
// The days left at which a level begins (the level must not be none).
int threshold_days(const Monitor& monitor, CertificateLevel level);

// The message that refuses the monitor, or an empty text when it can be stored. Targets follow the tool pages'
// rules: a strict IPv4 address for host and port monitors, a URL the web checker accepts for web monitors; an
// address that names no single host (meaningless_address) is refused, for web monitors too when their host is an
// IPv4 address. Names are at most MAX_NAME_CHARACTERS long, URLs at most MAX_URL_BYTES.
QString validate_monitor(const Monitor& monitor);

// Why a strict IPv4 address names no host to watch, or an empty text: 0.0.0.0/8 ("this network"), multicast
// (224.0.0.0/4), the reserved 240.0.0.0/4 with the broadcast 255.255.255.255, and the broadcast address of one of
// `local_broadcasts` (this machine's own networks, local_broadcast_addresses()).
QString meaningless_address(const QString& address, const std::vector<QString>& local_broadcasts);
// The broadcast addresses of this machine's IPv4 networks, as dotted text.
std::vector<QString> local_broadcast_addresses();

// Monitors made from the inventory, linked to their device, with the defaults otherwise. Each is named after its
// device (its name, else its detected host name, else its address) and, for a port or a web service, what runs
// there: "Home NAS — SSH", "Home NAS — HTTPS 8443".
Monitor monitor_from_device(const Device& device);
Monitor monitor_from_open_port(const OpenPort& port, const Device* device = nullptr);
Monitor monitor_from_web_service(const WebService& service, const Device* device = nullptr);
// True when the two watch the same thing: the same kind, target and (for ports) port.
bool same_watch(const Monitor& a, const Monitor& b);

} // namespace orvane

Q_DECLARE_METATYPE(orvane::Monitor)
Q_DECLARE_METATYPE(orvane::Heartbeat)
Q_DECLARE_METATYPE(std::optional<orvane::HeartbeatState>)
