#pragma once

#include "app/core/database.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace orvane {

struct OpenPort;
struct WebService;

// A stored text, or the empty text for null.
inline QString text_of(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

// Fields are the table's columns, in order. An unset field is null in the database; on insert the session gives
// it the column's default.

// One known host (table devices).
struct Device {
    std::optional<qint64> id;
    std::optional<QString> ip_address;
    std::optional<QString> name;
    std::optional<QString> detected_hostname;
    std::optional<QString> mac_address;
    std::optional<QString> vendor;
    std::optional<QString> device_type;
    std::optional<QString> status;
    std::optional<QString> tags;
    std::optional<QString> notes;
    std::optional<QString> discovery_source;
    std::optional<QString> confidence;
    std::optional<QString> first_seen;
    std::optional<QString> last_seen;
    std::optional<QString> response_time;
    std::optional<QString> source_module;
    // How the last sweep that found the device saw it: "Ping", "ARP" or "TCP 443" (added later: null in older rows).
    std::optional<QString> liveness;
    // 1 when the user wants to hear that the device left or came back (added later: null, meaning 0, in older rows).
    std::optional<qint64> alert_offline;
    // 1 when the user trusts the device: new-device alerts are for unknown devices only (added later, as above).
    std::optional<qint64> known;

    static const Table& table();

    // The device's open ports and web services, loaded through the session.
    std::vector<std::shared_ptr<OpenPort>> services(Session& session) const;
    std::vector<std::shared_ptr<WebService>> web_services(Session& session) const;
};

// One open TCP port of a device (table open_ports).
struct OpenPort {
    std::optional<qint64> id;
    std::optional<qint64> device_id;
    std::optional<QString> ip_address;
    std::optional<qint64> port;
    std::optional<QString> protocol;
    std::optional<QString> service_guess;
    std::optional<QString> state;
    std::optional<QString> response_time;
    std::optional<QString> first_seen;
    std::optional<QString> last_seen;
    std::optional<QString> source_module;

    static const Table& table();

    std::shared_ptr<Device> device(Session& session) const;
};

// The latest web check of one URL of a device (table web_services).
struct WebService {
    std::optional<qint64> id;
    std::optional<qint64> device_id;
    std::optional<qint64> service_id;
    std::optional<QString> ip_address;
    std::optional<QString> url;
    std::optional<QString> scheme;
    std::optional<QString> host;
    std::optional<qint64> port;
    std::optional<QString> status;
    std::optional<QString> http_code;
    std::optional<QString> reason;
    std::optional<QString> final_url;
    std::optional<QString> redirect_count;
    std::optional<QString> page_title;
    std::optional<QString> server_header;
    std::optional<QString> content_type;
    std::optional<QString> ssl_enabled;
    std::optional<QString> ssl_expiry;
    std::optional<QString> ssl_issuer;
    std::optional<QString> error_message;
    std::optional<QString> response_time;
    std::optional<QString> first_seen;
    std::optional<QString> last_checked;
    std::optional<QString> source_module;

    static const Table& table();

    std::shared_ptr<Device> device(Session& session) const;
};

// A MAC that names an interface: not empty, not the dash placeholder, not "Pending...".
bool is_usable_mac(const QString& mac);

} // namespace orvane
