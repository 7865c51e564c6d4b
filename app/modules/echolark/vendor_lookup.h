#pragma once

#include "app/modules/echolark/ieee_registry.h"

#include <QHash>
#include <QString>

#include <array>
#include <utility>

namespace orvane {

// Built-in OUI prefixes ("B8:27:EB") and their vendors; data/oui.csv is applied on top.
inline constexpr std::array<std::pair<const char*, const char*>, 74> BUILTIN_OUI{{
    {"60:CF:84", "ASUSTek"},
    {"04:D4:C4", "ASUSTek"},
    {"F4:B3:01", "ASUSTek"},
    {"E0:D5:5E", "Gigabyte"},
    {"00:1A:4D", "Gigabyte"},
    {"00:24:1D", "Gigabyte"},
    {"1C:1B:0D", "Gigabyte"},
    {"B8:27:EB", "Raspberry Pi Foundation"},
    {"DC:A6:32", "Raspberry Pi Trading"},
    {"E4:5F:01", "Raspberry Pi Trading"},
    {"00:11:32", "Synology"},
    {"00:1B:21", "Intel"},
    {"00:15:17", "Intel"},
    {"C8:D9:D2", "Intel"},
    {"CC:15:31", "Intel"},
    {"00:E0:4C", "Realtek"},
    {"52:54:00", "QEMU/KVM"},
    {"00:16:CB", "Apple"},
    {"00:1C:B3", "Apple"},
    {"00:26:BB", "Apple"},
    {"D8:3A:DD", "Apple"},
    {"AC:87:A3", "Apple"},
    {"00:12:47", "Samsung"},
    {"00:15:99", "Samsung"},
    {"00:14:22", "Dell"},
    {"00:24:E8", "Dell"},
    {"F8:DB:88", "Dell"},
    {"00:0E:7F", "HP"},
    {"00:11:0A", "HP"},
    {"D8:D3:85", "HP"},
    {"00:50:8D", "Lenovo"},
    {"60:6C:66", "Lenovo"},
    {"00:15:5D", "Microsoft (Hyper-V)"},
    {"00:50:F2", "Microsoft"},
    {"C8:3A:35", "Microsoft"},
    {"00:0A:EB", "TP-Link"},
    {"00:1D:0F", "TP-Link"},
    {"F4:F2:6D", "TP-Link"},
    {"C0:25:E9", "TP-Link"},
    {"00:27:22", "Ubiquiti"},
    {"04:18:D6", "Ubiquiti"},
    {"24:A4:3C", "Ubiquiti"},
    {"F0:9F:C2", "Ubiquiti"},
    {"E0:63:DA", "Ubiquiti"},
    {"80:2A:A8", "Ubiquiti"},
    {"00:0C:42", "MikroTik"},
    {"D4:CA:6D", "MikroTik"},
    {"4C:5E:0C", "MikroTik"},
    {"E4:8D:8C", "MikroTik"},
    {"00:09:5B", "Netgear"},
    {"00:14:6C", "Netgear"},
    {"A0:04:60", "Netgear"},
    {"00:00:0C", "Cisco"},
    {"00:01:42", "Cisco"},
    {"00:01:43", "Cisco"},
    {"00:01:63", "Cisco"},
    {"00:01:64", "Cisco"},
    {"00:16:17", "MSI"},
    {"00:1F:D0", "MSI"},
    {"4C:CC:6A", "MSI"},
    {"00:05:69", "VMware"},
    {"00:0C:29", "VMware"},
    {"00:1C:14", "VMware"},
    {"00:50:56", "VMware"},
    {"08:00:27", "VirtualBox"},
    {"BC:24:11", "QEMU/Proxmox"},
    {"FE:FF:FF", "Proxmox (Virtual)"},
    {"02:42:AC", "Docker"},
    {"00:A0:D1", "Lite-On"},
    {"00:1A:3B", "AzureWave"},
    {"E0:B9:A5", "AzureWave"},
    {"DC:85:DE", "AzureWave"},
    {"00:16:CE", "Hon Hai (Foxconn)"},
    {"00:1E:4C", "Hon Hai (Foxconn)"},
}};

// "AA:BB:CC:DD:EE:FF" from the common ways of writing a MAC; any other text comes back upper-cased.
QString normalize_mac(const QString& mac);
// True for a normalised MAC that one interface can own: not all zeros, not broadcast or multicast.
bool is_host_mac(const QString& normalized);

// Vendor guesses from a MAC's first three bytes; beneath them the IEEE registry, then "Randomized MAC" for a
// locally administered unicast address.
class VendorLookup final {
public:
    VendorLookup();

    void load_csv();
    // The vendor for a MAC text, or "Unknown".
    QString get_vendor(const QString& mac) const;

    const QString& csv_path() const { return csv_path_; }

private:
    QString vendor_beneath_table(const QString& normalized) const;

    QHash<QString, QString> oui_db;
    QString csv_path_;
    IeeeRegistry registry_;
};

// The process-wide vendor table, built at its first use (from any thread) and never reloaded.
const VendorLookup& vendor_db();
// Test seam: forgets the table, so that the next use reads data/oui.csv and the registry again.
void reset_vendor_db();

} // namespace orvane
