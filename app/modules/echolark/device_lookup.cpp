#include "app/modules/echolark/device_lookup.h"

#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/echolark/csv_table.h"
#include "app/modules/echolark/host_namer.h"
#include "app/modules/echolark/network.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <memory>
#include <mutex>


namespace orvane {

namespace {


std::mutex device_db_mutex;
std::unique_ptr<DeviceLookup> shared_device_db;

std::mutex reverse_lookup_mutex;
ReverseLookup reverse_lookup_override;

bool is_presentable(const QString& hostname, const QString& ip)
{
    static const QStringList hidden{QStringLiteral("unknown"), QStringLiteral("none"), QStringLiteral("null"),
                                    QStringLiteral("localhost")};
    const QString lower = hostname.toLower();
    return !hostname.isEmpty() && !hidden.contains(lower) && !lower.contains(QLatin1String("docker")) && hostname != ip;
}

} // namespace

DeviceLookup::DeviceLookup() : csv_path_(QDir::toNativeSeparators(QStringLiteral("data/devices.local.csv")))
{
    load_csv();
}

void DeviceLookup::load_csv()
{
    if (!QFileInfo::exists(csv_path_))
        return;
    int count = 0;
    try {
        read_csv_table(csv_path_,
                       {QStringLiteral("IP"), QStringLiteral("DisplayName"), QStringLiteral("DeviceType"),
                        QStringLiteral("VendorOverride"), QStringLiteral("Notes")},
                       [&](const std::vector<QString>& row) {
                           const QString ip = row[0].trimmed();
                           if (ip.isEmpty())
                               return;
                           devices_db.insert(ip, DeviceOverride{row[1].trimmed(), row[2].trimmed(), row[3].trimmed(),
                                                                row[4].trimmed()});
                           ++count;
                       });
    } catch (const std::exception& e) {
        LOG_ERROR("Error loading {}: {}", csv_path_.toStdString(), e.what());
        return;
    }
    if (count > 0)
        LOG_INFO("Loaded {} custom device overrides from {}", count, csv_path_.toStdString());
}

std::optional<DeviceOverride> DeviceLookup::get_override(const QString& ip) const
{
    const auto it = devices_db.constFind(ip);
    if (it == devices_db.constEnd())
        return std::nullopt;
    return *it;
}

const DeviceLookup& device_db()
{
    const std::lock_guard lock(device_db_mutex);
    if (!shared_device_db)
        shared_device_db = std::make_unique<DeviceLookup>();
    return *shared_device_db;
}

void reset_device_db()
{
    const std::lock_guard lock(device_db_mutex);
    shared_device_db.reset();
}

std::pair<QString, QString> get_hostname(const QString& ip)
{
    const NetworkParse parsed = parse_network(ip);
    if (parsed.status != NetworkParseStatus::ok || parsed.network.prefix_length != 32 || ip.contains(u'/'))
        return {UNKNOWN_TEXT, UNKNOWN_TEXT};
    return name_host(parsed.network.network);
}

ReverseLookup current_reverse_lookup()
{
    const std::lock_guard lock(reverse_lookup_mutex);
    return reverse_lookup_override;
}

void set_reverse_lookup(ReverseLookup lookup)
{
    const std::lock_guard lock(reverse_lookup_mutex);
    reverse_lookup_override = std::move(lookup);
}

void apply_naming(HostRecord& record, const std::pair<QString, QString>& name, const DeviceLookup& lookup)
{
    const auto& [hostname, source] = name;

    QString confidence = QStringLiteral("Medium");
    const QString lower = hostname.toLower();
    if (source == UNKNOWN_TEXT || lower.contains(QLatin1String("docker")) || lower.contains(QLatin1String("localhost")) ||
        lower.contains(QLatin1String("unknown")))
        confidence = QStringLiteral("Low");

    record.hostname = hostname;
    record.source = source;
    record.device_type = QStringLiteral("Unclassified");
    record.vendor_override.clear();
    record.manual_override = QStringLiteral("No");
    record.vendor_over_applied = QStringLiteral("No");
    record.notes.clear();
    QString display_name;

    if (const std::optional<DeviceOverride> entry = lookup.get_override(record.ip)) {
        confidence = QStringLiteral("High");
        record.source = QStringLiteral("Manual Override");
        record.manual_override = QStringLiteral("Yes");
        record.notes = entry->Notes;
        display_name = entry->DisplayName;
        if (!entry->DeviceType.isEmpty())
            record.device_type = entry->DeviceType;
        if (!entry->VendorOverride.isEmpty()) {
            record.vendor_override = entry->VendorOverride;
            record.vendor_over_applied = QStringLiteral("Yes");
        }
    }

    if (display_name.isEmpty())
        display_name = is_presentable(hostname, record.ip) ? hostname : DASH;
    record.display_name = display_name;
    record.confidence = confidence;
}

} // namespace orvane
