#pragma once

#include <QList>
#include <QNetworkAddressEntry>
#include <QStringList>

class QLineEdit;

namespace orvane {

// The IPv4 networks of these interface addresses as sweepable CIDR texts ("192.168.1.0/24"), loopback and
// link-local left out, each once, in address order.
QStringList ipv4_networks(const QList<QNetworkAddressEntry>& entries);

// The networks of this machine's interfaces that are up: read from the system, nothing is sent anywhere.
QStringList local_ipv4_networks();

// Offers the networks as choices of the field when it is empty (a click or Down opens them). The open list follows
// the theme and never stands in the way: typing closes it and goes into the field, Escape closes it, and Enter
// without a chosen network closes it and is the field's own Enter. Nothing happens without networks.
void offer_networks(QLineEdit* field, const QStringList& networks);

} // namespace orvane
