#include "app/modules/holdmere/models.h"

#include "app/core/text.h"

namespace orvane {

namespace {

ColumnOptions text_default(const QString& text)
{
    return defaulted(default_text(text));
}

ColumnOptions timestamp()
{
    return defaulted(default_timestamp());
}

ColumnOptions device_key()
{
    return foreign_key("devices (id)");
}

} // namespace

const Table& Device::table()
{
    static const Table table = make_table<Device>(
        "devices",
        {
            column("id", &Device::id, indexed()),
            column("ip_address", &Device::ip_address, indexed()),
            column("name", &Device::name, text_default(DASH)),
            column("detected_hostname", &Device::detected_hostname, text_default(DASH)),
            column("mac_address", &Device::mac_address, indexed(default_text(DASH))),
            column("vendor", &Device::vendor, text_default(DASH)),
            column("device_type", &Device::device_type, text_default(QStringLiteral("Unclassified"))),
            column("status", &Device::status, text_default(QStringLiteral("Online"))),
            column("tags", &Device::tags, text_default(QStringLiteral(""))),
            column("notes", &Device::notes, text_default(QStringLiteral(""))),
            column("discovery_source", &Device::discovery_source, text_default(DASH)),
            column("confidence", &Device::confidence, text_default(DASH)),
            column("first_seen", &Device::first_seen, timestamp()),
            column("last_seen", &Device::last_seen, timestamp()),
            column("response_time", &Device::response_time, text_default(QStringLiteral("0"))),
            column("source_module", &Device::source_module, text_default(QStringLiteral("Echolark"))),
            column("liveness", &Device::liveness, added_later(text_default(DASH))),
            column("alert_offline", &Device::alert_offline, added_later(defaulted(default_integer(0)))),
            column("known", &Device::known, added_later(defaulted(default_integer(0)))),
        });
    return table;
}

const Table& OpenPort::table()
{
    static const Table table = make_table<OpenPort>(
        "open_ports",
        {
            column("id", &OpenPort::id, indexed()),
            column("device_id", &OpenPort::device_id, device_key()),
            column("ip_address", &OpenPort::ip_address, indexed()),
            column("port", &OpenPort::port, indexed()),
            column("protocol", &OpenPort::protocol, text_default(QStringLiteral("TCP"))),
            column("service_guess", &OpenPort::service_guess, text_default(DASH)),
            column("state", &OpenPort::state, text_default(QStringLiteral("Open"))),
            column("response_time", &OpenPort::response_time, text_default(QStringLiteral("0"))),
            column("first_seen", &OpenPort::first_seen, timestamp()),
            column("last_seen", &OpenPort::last_seen, timestamp()),
            column("source_module", &OpenPort::source_module, text_default(QStringLiteral("Sockwell"))),
        });
    return table;
}

const Table& WebService::table()
{
    static const Table table = make_table<WebService>(
        "web_services",
        {
            column("id", &WebService::id, indexed()),
            column("device_id", &WebService::device_id, device_key()),
            column("service_id", &WebService::service_id),
            column("ip_address", &WebService::ip_address, indexed()),
            column("url", &WebService::url, indexed()),
            column("scheme", &WebService::scheme, text_default(DASH)),
            column("host", &WebService::host, text_default(DASH)),
            column("port", &WebService::port, defaulted(default_integer(80))),
            column("status", &WebService::status, text_default(QStringLiteral("Offline"))),
            column("http_code", &WebService::http_code, text_default(DASH)),
            column("reason", &WebService::reason, text_default(DASH)),
            column("final_url", &WebService::final_url, text_default(DASH)),
            column("redirect_count", &WebService::redirect_count, text_default(QStringLiteral("0"))),
            column("page_title", &WebService::page_title, text_default(DASH)),
            column("server_header", &WebService::server_header, text_default(DASH)),
            column("content_type", &WebService::content_type, text_default(DASH)),
            column("ssl_enabled", &WebService::ssl_enabled, text_default(DASH)),
            column("ssl_expiry", &WebService::ssl_expiry, text_default(DASH)),
            column("ssl_issuer", &WebService::ssl_issuer, text_default(DASH)),
            column("error_message", &WebService::error_message, text_default(DASH)),
            column("response_time", &WebService::response_time, text_default(QStringLiteral("timeout"))),
            column("first_seen", &WebService::first_seen, timestamp()),
            column("last_checked", &WebService::last_checked, timestamp()),
            column("source_module", &WebService::source_module, text_default(QStringLiteral("Pagethrum"))),
        });
    return table;
}

std::vector<std::shared_ptr<OpenPort>> Device::services(Session& session) const
{
    return session.query<OpenPort>("WHERE device_id = ?", {id ? DbValue(*id) : DbValue()});
}

std::vector<std::shared_ptr<WebService>> Device::web_services(Session& session) const
{
    return session.query<WebService>("WHERE device_id = ?", {id ? DbValue(*id) : DbValue()});
}

std::shared_ptr<Device> OpenPort::device(Session& session) const
{
    return session.first<Device>("WHERE id = ?", {device_id ? DbValue(*device_id) : DbValue()});
}

std::shared_ptr<Device> WebService::device(Session& session) const
{
    return session.first<Device>("WHERE id = ?", {device_id ? DbValue(*device_id) : DbValue()});
}

namespace {

// init_db creates whatever tables are registered; the inventory's three are registered as soon as this unit is
// part of the program, which every user of the records makes it.
[[maybe_unused]] const bool tables_registered = [] {
    register_table(Device::table());
    register_table(OpenPort::table());
    register_table(WebService::table());
    return true;
}();

} // namespace

bool is_usable_mac(const QString& mac)
{
    return !mac.isEmpty() && mac != DASH && mac != QLatin1String("Pending...");
}

} // namespace orvane
