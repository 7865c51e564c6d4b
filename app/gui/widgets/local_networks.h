#pragma once

#include <QList>
#include <QNetworkAddressEntry>
#include <QStringList>

namespace orvane {

// The IPv4 networks of these interface addresses as sweepable CIDR texts ("192.168.1.0/24"), loopback and
// link-local left out, each once, in address order.
QStringList ipv4_networks(const QList<QNetworkAddressEntry>& entries);

// The networks of this machine's interfaces that are up: read from the system, nothing is sent anywhere.
QStringList local_ipv4_networks();

} // namespace orvane
