#include "app/modules/echolark/vendor_lookup.h"

#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/echolark/csv_table.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane {

namespace {

const QString PENDING = QStringLiteral("Pending...");
const QString RANDOMIZED = QStringLiteral("Randomized MAC");
constexpr qsizetype PREFIX_LENGTH = 8;
constexpr std::uint64_t GROUP_BIT = 0x01;
constexpr std::uint64_t LOCAL_BIT = 0x02;

std::mutex vendor_db_mutex;
std::unique_ptr<VendorLookup> shared_vendor_db;

bool is_canonical_mac(const QString& text)
{
    static const QRegularExpression canonical(QStringLiteral("^[0-9A-F]{2}(:[0-9A-F]{2}){5}$"));
    return canonical.match(text).hasMatch();
}

// The 48-bit value of a MAC in the normalised form "AA:BB:CC:DD:EE:FF", or nothing for any other text.
std::optional<std::uint64_t> mac_value(const QString& normalized)
{
    if (!is_canonical_mac(normalized))
        return std::nullopt;
    return QString(normalized).remove(QLatin1Char(':')).toULongLong(nullptr, 16);
}

} // namespace

QString normalize_mac(const QString& mac)
{
    static const QRegularExpression not_hex(QStringLiteral("[^0-9A-F]"));

    const QString cleaned = QString(mac).replace(QLatin1Char('-'), QLatin1Char(':')).trimmed().toUpper();
    if (is_canonical_mac(cleaned))
        return cleaned;
    const QString digits = QString(cleaned).remove(not_hex);
    if (digits.size() == 12) {
        QStringList pairs;
        for (qsizetype i = 0; i < 12; i += 2)
            pairs << digits.mid(i, 2);
        return pairs.join(QLatin1Char(':'));
    }
    return mac.toUpper();
}

VendorLookup::VendorLookup()
    : csv_path_(QDir::toNativeSeparators(QStringLiteral("data/oui.csv"))), registry_(ieee_registry_dir())
{
    for (const auto& [prefix, vendor] : BUILTIN_OUI)
        oui_db.insert(QString::fromLatin1(prefix), QString::fromLatin1(vendor));
    load_csv();
}

void VendorLookup::load_csv()
{
    if (!QFileInfo::exists(csv_path_))
        return;
    int count = 0;
    try {
        read_csv_table(csv_path_, {QStringLiteral("OUI"), QStringLiteral("Vendor")},
                       [&](const std::vector<QString>& row) {
                           QString prefix = row[0].trimmed().toUpper();
                           const QString vendor = row[1].trimmed();
                           if (prefix.isEmpty() || vendor.isEmpty())
                               return;
                           prefix.replace(QLatin1Char('-'), QLatin1Char(':'));
                           prefix.truncate(PREFIX_LENGTH);
                           if (prefix.size() != PREFIX_LENGTH)
                               return;
                           oui_db.insert(prefix, vendor);
                           ++count;
                       });
    } catch (const std::exception& e) {
        LOG_ERROR("Error loading {}: {}", csv_path_.toStdString(), e.what());
        return;
    }
    if (count > 0)
        LOG_INFO("Loaded {} custom OUI entries from {}", count, csv_path_.toStdString());
}

QString VendorLookup::get_vendor(const QString& mac) const
{
    if (mac.isEmpty() || mac == PENDING)
        return UNKNOWN_TEXT;
    const QString normalized = normalize_mac(mac);
    if (normalized.size() < PREFIX_LENGTH) {
        LOG_DEBUG("Vendor Lookup failed: invalid length for normalized MAC '{}'", normalized.toStdString());
        return UNKNOWN_TEXT;
    }
    const QString oui = normalized.left(PREFIX_LENGTH);
    const auto entry = oui_db.constFind(oui);
    const QString vendor = entry != oui_db.cend() ? *entry : vendor_beneath_table(normalized);
    LOG_DEBUG("Vendor Lookup: Original='{}' | Normalized='{}' | OUI='{}' | Vendor='{}'", mac.toStdString(),
              normalized.toStdString(), oui.toStdString(), vendor.toStdString());
    return vendor;
}

QString VendorLookup::vendor_beneath_table(const QString& normalized) const
{
    const std::optional<std::uint64_t> value = mac_value(normalized);
    if (!value)
        return UNKNOWN_TEXT;
    const QString organization = registry_.organization(*value);
    if (!organization.isEmpty())
        return organization;
    // Phones and laptops pick such addresses for privacy: they name no maker.
    const std::uint64_t first_byte = *value >> 40;
    if ((first_byte & LOCAL_BIT) != 0 && (first_byte & GROUP_BIT) == 0)
        return RANDOMIZED;
    return UNKNOWN_TEXT;
}

const VendorLookup& vendor_db()
{
    const std::lock_guard lock(vendor_db_mutex);
    if (!shared_vendor_db)
        shared_vendor_db = std::make_unique<VendorLookup>();
    return *shared_vendor_db;
}

void reset_vendor_db()
{
    const std::lock_guard lock(vendor_db_mutex);
    shared_vendor_db.reset();
}

} // namespace orvane
