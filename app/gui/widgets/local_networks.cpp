#include "app/gui/widgets/local_networks.h"

#include "app/modules/echolark/network.h"

#include <QNetworkInterface>

#include <map>

namespace orvane {

QStringList ipv4_networks(const QList<QNetworkAddressEntry>& entries)
{
    std::map<std::pair<quint32, int>, QString> networks; // ordered by address, then prefix
    for (const QNetworkAddressEntry& entry : entries) {
        const QHostAddress ip = entry.ip();
        if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
            continue;
        const int prefix = entry.prefixLength();
        if (prefix < 0 || prefix > 32)
            continue;
        const QString text = address_text(ip.toIPv4Address()) + QLatin1Char('/') + QString::number(prefix);
        // Networks too large to sweep are not offered; the parse also clears the host bits.
        const NetworkParse parsed = parse_network(text);
        if (parsed.status != NetworkParseStatus::ok)
            continue;
        networks.emplace(std::pair{parsed.network.network, prefix},
                         address_text(parsed.network.network) + QLatin1Char('/') + QString::number(prefix));
    }
    QStringList list;
    for (const auto& [key, text] : networks)
        list << text;
    return list;
}

QStringList local_ipv4_networks()
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            entries << interface.addressEntries();
    }
    return ipv4_networks(entries);
}

} // namespace orvane
