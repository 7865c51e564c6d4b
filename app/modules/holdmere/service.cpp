#include "app/modules/holdmere/service.h"

#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/holdmere/device_events.h"

#include <QDateTime>

#include <QSet>

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace orvane {

namespace {

const QString UNCLASSIFIED = QStringLiteral("Unclassified");
const QString ONLINE = QStringLiteral("Online");
const QString PENDING = QStringLiteral("Pending...");

bool is_empty(const std::optional<QString>& value)
{
    return !value || value->isEmpty();
}

bool is_dash_or_empty(const std::optional<QString>& value)
{
    return is_empty(value) || *value == DASH;
}

// A host is taken for an address when only digits are left once its dots are removed.
bool counts_as_address(const QString& host)
{
    bool any_digit = false;
    for (const QChar c : host) {
        if (c == QLatin1Char('.'))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        any_digit = true;
    }
    return any_digit;
}

qint64 port_number(const QString& text)
{
    if (text.isEmpty())
        return 80;
    bool ok = false;
    const qint64 port = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw std::invalid_argument("port is not a whole number: " + text.toStdString());
    return port;
}

DbValue id_of(const std::shared_ptr<Device>& device)
{
    return device->id ? DbValue(*device->id) : DbValue();
}

std::shared_ptr<Device> bare_device(const QString& ip_address, const QString& detected_hostname,
                                    const QString& timestamp, const QString& source_module)
{
    auto device = std::make_shared<Device>();
    device->ip_address = ip_address;
    device->name = DASH;
    device->detected_hostname = detected_hostname;
    device->mac_address = DASH;
    device->vendor = DASH;
    device->device_type = UNCLASSIFIED;
    device->status = ONLINE;
    device->tags = QString();
    device->notes = QString();
    device->discovery_source = DASH;
    device->confidence = DASH;
    device->first_seen = timestamp;
    device->last_seen = timestamp;
    device->response_time = QStringLiteral("0");
    device->source_module = source_module;
    return device;
}

// Makes %, _ and the escape character itself match only themselves in a LIKE ... ESCAPE '\' pattern.
QString escape_like(QString text)
{
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
}

// What one merge of host discovery results knows beyond the session: the addresses that answered in the batch,
// each matched device's address as stored before the call, and the devices that a MAC alone has moved.
struct SweepBatch {
    QSet<QString> answered;
    std::unordered_map<qint64, QString> stored_address;
    std::unordered_set<qint64> moved;
};

// The device that a usable MAC names: the one with this MAC at the record's own address; else one with this MAC
// whose stored address did not answer in the batch and that no other record has moved yet, which moves. A MAC
// answering from several addresses (a host with several addresses, a router doing proxy ARP) is no move, so each
// address keeps its own device. Lowest identifier first in both cases.
std::shared_ptr<Device> match_by_mac(Session& session, const HostRecord& record, SweepBatch& batch)
{
    std::shared_ptr<Device> movable;
    for (const auto& device : session.query<Device>("WHERE mac_address = ? ORDER BY id", {record.mac})) {
        // The first sight of a device in the call is its stored state: only this call changes it.
        const QString& address =
            batch.stored_address.try_emplace(*device->id, device->ip_address.value_or(QString())).first->second;
        if (address == record.ip)
            return device;
        if (!movable && !batch.answered.contains(address) && !batch.moved.contains(*device->id))
            movable = device;
    }
    if (movable)
        batch.moved.insert(*movable->id);
    return movable;
}

QString port_key(qint64 device_id, int port, const QString& protocol)
{
    return QStringLiteral("%1/%2/%3").arg(device_id).arg(port).arg(protocol);
}

QString certificate_text(const QString& issuer, const QString& expiry)
{
    return QStringLiteral("%1, expires %2").arg(issuer, expiry);
}

// A certificate is compared only where both checks read one: a failed check says nothing about it.
bool certificate_changed(const WebService& stored, const WebCheckRecord& record)
{
    const auto readable = [](const QString& text) { return !text.isEmpty() && text != DASH; };
    const QString issuer = stored.ssl_issuer.value_or(QString());
    const QString expiry = stored.ssl_expiry.value_or(QString());
    if (!(readable(issuer) || readable(expiry)) || !(readable(record.ssl_issuer) || readable(record.ssl_expiry)))
        return false;
    return issuer != record.ssl_issuer || expiry != record.ssl_expiry;
}

// "url: issuer A, expires X -> issuer B, expires Y"
QString certificate_change_text(const WebService& stored, const WebCheckRecord& record)
{
    return QStringLiteral("%1: %2 -> %3")
        .arg(stored.url.value_or(QString()),
             certificate_text(stored.ssl_issuer.value_or(QString()), stored.ssl_expiry.value_or(QString())),
             certificate_text(record.ssl_issuer, record.ssl_expiry));
}

// True when every column of the stored device holds what the caller saw.
bool same_row(const Device& stored, const Device& seen)
{
    for (const Column& column : Device::table().columns()) {
        if (column.get(&stored) != column.get(&seen))
            return false;
    }
    return true;
}

// The stored ports that a scan of this scope covers (its ports on its hosts), each with its device.
std::vector<std::pair<std::shared_ptr<Device>, std::shared_ptr<OpenPort>>> covered_ports(Session& session,
                                                                                         const PortScanScope& scope)
{
    const std::unordered_set<int> covered(scope.ports.begin(), scope.ports.end());
    std::vector<std::pair<std::shared_ptr<Device>, std::shared_ptr<OpenPort>>> ports;
    for (const QString& host : scope.hosts) {
        const auto device = session.first<Device>("WHERE ip_address = ? ORDER BY id LIMIT 1", {host});
        if (!device)
            continue;
        for (auto& port : device->services(session)) {
            if (covered.contains(static_cast<int>(port->port.value_or(0))))
                ports.emplace_back(device, std::move(port));
        }
    }
    return ports;
}

} // namespace

QString normalized_tags(const QString& tags)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& tag : tags.split(QLatin1Char(','))) {
        const QString trimmed = tag.simplified();
        if (!trimmed.isEmpty() && !seen.contains(trimmed.toCaseFolded())) {
            seen.insert(trimmed.toCaseFolded());
            kept.append(trimmed);
        }
    }
    return kept.join(QStringLiteral(", "));
}

std::vector<std::shared_ptr<Device>> HoldmereService::get_all_devices(Session& session)
{
    return session.query<Device>();
}

std::vector<std::shared_ptr<Device>> HoldmereService::search_devices(Session& session, const QString& query)
{
    const QString pattern = QLatin1Char('%') + escape_like(query) + QLatin1Char('%');
    return session.query<Device>("WHERE ip_address LIKE ?1 ESCAPE '\\' OR name LIKE ?1 ESCAPE '\\'"
                                 " OR detected_hostname LIKE ?1 ESCAPE '\\' OR mac_address LIKE ?1 ESCAPE '\\'"
                                 " OR vendor LIKE ?1 ESCAPE '\\' OR device_type LIKE ?1 ESCAPE '\\'"
                                 " OR tags LIKE ?1 ESCAPE '\\' OR notes LIKE ?1 ESCAPE '\\'",
                                 {pattern});
}

bool HoldmereService::update_manual_fields(Session& session, qint64 device_id, const QString& name,
                                           const QString& device_type, const QString& tags, const QString& notes)
{
    const auto device = session.first<Device>("WHERE id = ?", {device_id});
    if (!device)
        return false;
    device->name = name;
    device->device_type = device_type;
    device->tags = normalized_tags(tags);
    device->notes = notes;
    try {
        session.commit();
        session.refresh(device);
        LOG_INFO("Updated manual fields for device {}", device->ip_address.value_or(QString()).toStdString());
        return true;
    } catch (const std::exception& e) {
        session.rollback();
        LOG_ERROR("Error updating device: {}", e.what());
        return false;
    }
}

MergeOutcome HoldmereService::save_scan_results(Session& session, const std::vector<HostRecord>& records,
                                                 bool commit)
{
    int saved_count = 0;
    std::unordered_set<qint64> updated; // a device that two records match was still updated once
    std::vector<std::shared_ptr<Device>> matched(records.size()); // new ones have their ids once committed
    try {
        if (!records.empty())
            session.begin(); // the lookups share one lock on the file
        SweepBatch batch;
        for (const HostRecord& record : records) {
            if (!record.ip.isEmpty())
                batch.answered.insert(record.ip);
        }
        for (std::size_t index = 0; index < records.size(); ++index) {
            const HostRecord& record = records[index];
            if (record.ip.isEmpty())
                continue;

            std::shared_ptr<Device> device;
            if (is_usable_mac(record.mac))
                device = match_by_mac(session, record, batch);
            if (!device)
                device = session.first<Device>("WHERE ip_address = ? ORDER BY id LIMIT 1", {record.ip});

            const QString timestamp = timestamp_now();
            QString vendor = record.vendor_override.isEmpty() ? record.vendor : record.vendor_override;
            if (vendor == QLatin1String("Unknown"))
                vendor = DASH;
            const QString response_time = response_time_text(record.response_time);

            if (device) {
                device->ip_address = record.ip;
                device->status = ONLINE;
                device->last_seen = timestamp;
                device->response_time = response_time;
                if (is_dash_or_empty(device->name))
                    device->name = record.display_name;
                device->detected_hostname = record.hostname;
                if (device->mac_address == DASH || device->mac_address == PENDING)
                    device->mac_address = record.mac;
                if (vendor != DASH && is_dash_or_empty(device->vendor))
                    device->vendor = vendor;
                if (is_empty(device->device_type) || device->device_type == UNCLASSIFIED)
                    device->device_type = record.device_type;
                device->discovery_source = record.source;
                device->confidence = record.confidence;
                device->liveness = record.liveness;
                updated.insert(*device->id);
            } else {
                device = std::make_shared<Device>();
                device->ip_address = record.ip;
                device->name = record.display_name;
                device->detected_hostname = record.hostname;
                device->mac_address = record.mac;
                device->vendor = vendor;
                device->device_type = record.device_type;
                device->status = ONLINE;
                device->tags = QString();
                device->notes = record.notes;
                device->discovery_source = record.source;
                device->confidence = record.confidence;
                device->first_seen = timestamp;
                device->last_seen = timestamp;
                device->response_time = response_time;
                device->source_module = QStringLiteral("Echolark");
                device->liveness = record.liveness;
                session.add(device);
                ++saved_count;
            }
            matched[index] = device;
        }
        if (commit)
            session.commit();
        else
            session.flush();
    } catch (const std::exception& e) {
        session.rollback();
        LOG_ERROR("Error saving to Holdmere: {}", e.what());
        return MergeOutcome{};
    }
    const int updated_count = static_cast<int>(updated.size());
    if (saved_count > 0 || updated_count > 0)
        LOG_INFO("Holdmere sync: {} new devices, {} updated.", saved_count, updated_count);
    MergeOutcome outcome{true, saved_count, updated_count, {}, 0};
    for (const auto& device : matched)
        outcome.device_ids.push_back(device && device->id ? *device->id : 0);
    return outcome;
}

bool HoldmereService::update_watch_flags(Session& session, qint64 device_id, bool known, bool alert_offline)
{
    const auto device = session.first<Device>("WHERE id = ?", {device_id});
    if (!device)
        return false;
    device->known = known ? 1 : 0;
    device->alert_offline = alert_offline ? 1 : 0;
    try {
        session.commit();
        return true;
    } catch (const std::exception& e) {
        session.rollback();
        LOG_ERROR("Error updating device: {}", e.what());
        return false;
    }
}

std::vector<std::shared_ptr<OpenPort>> HoldmereService::get_device_services(Session& session, qint64 device_id)
{
    return session.query<OpenPort>("WHERE device_id = ?", {device_id});
}

MergeOutcome HoldmereService::save_port_scan_results(Session& session, const std::vector<PortScanRecord>& records,
                                                    const std::optional<PortScanScope>& scope)
{
    int added = 0;
    int updated = 0;
    int closed = 0;
    const qint64 now_ms = QDateTime::currentMSecsSinceEpoch();
    try {
        if (!records.empty() || scope)
            session.begin(); // the lookups share one lock on the file
        std::unordered_set<qint64> created; // devices this call made: their first ports are no change
        QSet<QString> found;                // "device/port/protocol" of every port the records name
        for (const PortScanRecord& record : records) {
            if (record.ip.isEmpty() || record.port == 0)
                continue;

            auto device = session.first<Device>("WHERE ip_address = ? ORDER BY id LIMIT 1", {record.ip});
            const QString timestamp = timestamp_now();
            if (!device) {
                device = bare_device(record.ip, DASH, timestamp, QStringLiteral("Sockwell"));
                session.add(device);
                session.flush(); // gives it its id now; later records with this address find it
                created.insert(*device->id);
            }

            const QString response_time = format_ms(record.response_time);
            auto port = session.first<OpenPort>("WHERE device_id = ? AND port = ? AND protocol = ? ORDER BY id LIMIT 1",
                                                {id_of(device), qint64(record.port), record.protocol});
            if (port) {
                port->last_seen = timestamp;
                port->state = record.state;
                port->response_time = response_time;
                ++updated;
            } else {
                port = std::make_shared<OpenPort>();
                port->device_id = device->id;
                port->ip_address = record.ip;
                port->port = record.port;
                port->protocol = record.protocol;
                port->service_guess = record.service;
                port->state = record.state;
                port->response_time = response_time;
                port->first_seen = timestamp;
                port->last_seen = timestamp;
                port->source_module = QStringLiteral("Sockwell");
                session.add(port);
                ++added;
                if (!created.contains(*device->id) && !found.contains(port_key(*device->id, record.port, record.protocol)))
                    add_device_event(session, ChangeKind::port_opened, now_ms, *device,
                                     QStringLiteral("%1/%2").arg(record.port).arg(record.protocol.toLower()));
            }
            found.insert(port_key(*device->id, record.port, record.protocol));
        }
        if (scope) {
            for (const auto& [device, port] : covered_ports(session, *scope)) {
                const int number = static_cast<int>(port->port.value_or(0));
                if (found.contains(port_key(*device->id, number, text_of(port->protocol))))
                    continue;
                add_device_event(session, ChangeKind::port_closed, now_ms, *device,
                                 QStringLiteral("%1/%2").arg(number)
                                     .arg(port->protocol.value_or(QStringLiteral("TCP")).toLower()));
                session.remove(port);
                ++closed;
            }
        }
        session.commit();
    } catch (const std::exception& e) {
        session.rollback();
        LOG_ERROR("Error saving Sockwell results: {}", e.what());
        return MergeOutcome{};
    }
    if (added > 0 || updated > 0)
        LOG_INFO("Sockwell sync: {} new ports, {} updated.", added, updated);
    if (closed > 0)
        LOG_INFO("Sockwell sync: {} ports closed.", closed);
    return {true, added, updated, {}, closed};
}

bool HoldmereService::has_covered_ports(Session& session, const PortScanScope& scope)
{
    return !covered_ports(session, scope).empty();
}

std::vector<std::shared_ptr<WebService>> HoldmereService::get_device_web_services(Session& session, qint64 device_id)
{
    return session.query<WebService>("WHERE device_id = ?", {device_id});
}

MergeOutcome HoldmereService::save_pagethrum_results(Session& session, const std::vector<WebCheckRecord>& records)
{
    int added = 0;
    int updated = 0;
    try {
        if (!records.empty())
            session.begin(); // the lookups share one lock on the file
        for (const WebCheckRecord& record : records) {
            if (record.url.isEmpty() || record.host.isEmpty())
                continue;

            auto device = session.first<Device>("WHERE ip_address = ? ORDER BY id LIMIT 1", {record.host});
            if (!device)
                device = session.first<Device>("WHERE detected_hostname = ? ORDER BY id LIMIT 1", {record.host});
            const QString timestamp = timestamp_now();
            if (!device) {
                const bool address = counts_as_address(record.host);
                device = bare_device(address ? record.host : DASH, address ? DASH : record.host, timestamp,
                                     QStringLiteral("Pagethrum"));
                session.add(device);
                session.flush(); // gives it its id now; later records with this host find it
            }

            const qint64 port_value = port_number(record.port);
            const auto link = session.first<OpenPort>("WHERE device_id = ? AND port = ? ORDER BY id LIMIT 1",
                                                      {id_of(device), port_value});
            auto service = session.first<WebService>("WHERE device_id = ? AND url = ? ORDER BY id LIMIT 1",
                                                     {id_of(device), record.url});
            const bool found = service != nullptr;
            if (found && certificate_changed(*service, record))
                add_device_event(session, ChangeKind::certificate_changed, QDateTime::currentMSecsSinceEpoch(),
                                 *device, certificate_change_text(*service, record));
            if (!found) {
                service = std::make_shared<WebService>();
                service->device_id = device->id;
                service->ip_address = device->ip_address;
                service->url = record.url;
                service->scheme = record.scheme;
                service->host = record.host;
                service->port = port_value;
                service->first_seen = timestamp;
                service->source_module = QStringLiteral("Pagethrum");
            }
            service->status = record.status;
            service->http_code = record.http_code;
            service->reason = record.reason;
            service->final_url = record.final_url;
            service->redirect_count = record.redirect_count;
            service->page_title = record.title;
            service->server_header = record.server;
            service->content_type = record.content_type;
            service->ssl_enabled = record.ssl_enabled;
            service->ssl_expiry = record.ssl_expiry;
            service->ssl_issuer = record.ssl_issuer;
            service->error_message = record.error;
            service->response_time = record.response_time;
            service->last_checked = timestamp;
            if (link)
                service->service_id = link->id; // an existing link is never cleared
            if (found) {
                ++updated;
            } else {
                session.add(service);
                ++added;
            }
        }
        session.commit();
    } catch (const std::exception& e) {
        session.rollback();
        LOG_ERROR("Error saving Pagethrum results: {}", e.what());
        return MergeOutcome{};
    }
    if (added > 0 || updated > 0)
        LOG_INFO("Pagethrum sync: {} new web services, {} updated.", added, updated);
    return {true, added, updated, {}, 0};
}

DeleteOutcome HoldmereService::delete_devices(Session& session, const std::vector<Device>& seen)
{
    DeleteOutcome outcome;
    try {
        if (!seen.empty())
            session.begin(); // the checks and the deletes see one state of the file
        std::vector<std::shared_ptr<Device>> doomed;
        std::unordered_set<qint64> asked;
        for (const Device& device : seen) {
            const qint64 id = device.id.value_or(0);
            if (!asked.insert(id).second)
                continue;
            const auto stored = session.first<Device>("WHERE id = ?", {id});
            if (!stored)
                outcome.missing.push_back(id);
            else if (!same_row(*stored, device))
                outcome.changed.push_back(id);
            else
                doomed.push_back(stored);
        }
        if (!outcome.missing.empty() || !outcome.changed.empty()) {
            session.rollback();
            LOG_INFO("Delete refused: {} devices gone and {} changed since they were shown.", outcome.missing.size(),
                     outcome.changed.size());
            return outcome;
        }
        for (const auto& device : doomed) {
            for (const auto& port : device->services(session)) {
                session.remove(port);
                ++outcome.ports_deleted;
            }
            for (const auto& service : device->web_services(session)) {
                session.remove(service);
                ++outcome.web_services_deleted;
            }
            session.remove(device);
            outcome.deleted.push_back(*device->id);
        }
        session.commit();
    } catch (const std::exception& e) {
        session.rollback();
        LOG_ERROR("Error deleting devices: {}", e.what());
        return DeleteOutcome{false, {}, 0, 0, {}, {}, QString::fromUtf8(e.what())};
    }
    outcome.success = true;
    if (!outcome.deleted.empty())
        LOG_INFO("Deleted {} devices with {} ports and {} web services.", outcome.deleted.size(),
                 outcome.ports_deleted, outcome.web_services_deleted);
    return outcome;
}

} // namespace orvane
