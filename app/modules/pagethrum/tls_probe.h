#pragma once

#include "app/modules/pagethrum/tls_probe_info.h"

#include <atomic>

namespace orvane {

// Opens a TLS connection of its own to host:port (verifying the chain, not the host name), reads the server
// certificate's expiry and issuer and closes again; no HTTP data is sent. Network and TLS failures become the
// result's diagnosis; only a failure to set up the TLS context itself throws. `running` is looked at after the
// connect and after the handshake.
TlsProbeInfo probe_tls(const QString& host, int port, const std::atomic<bool>& running);

} // namespace orvane
