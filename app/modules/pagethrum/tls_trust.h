#pragma once

#include <QString>

namespace orvane {

// Test seam: a PEM file of root certificates that the probe and the HTTP client trust instead of the platform's
// default roots. Empty (the default) means the platform's roots.
void set_trusted_ca_file(const QString& path);
QString trusted_ca_file();

} // namespace orvane
