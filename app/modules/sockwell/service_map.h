#pragma once

#include <QString>

#include <map>

namespace orvane {

// Well-known service names by TCP port.
extern const std::map<int, QString> PORT_SERVICES;

// The port's service name, or the dash placeholder when the table has none.
QString get_service_name(int port);

} // namespace orvane
