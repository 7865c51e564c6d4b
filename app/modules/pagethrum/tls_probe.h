#pragma once

#include "app/modules/pagethrum/tls_probe_info.h"

#include <atomic>
#include <chrono>

namespace orvane {

// Opens a TLS connection of its own to host:port (verifying the chain, not the host name), reads the server
// certificate's expiry and issuer and closes again; no HTTP data is sent. Network and TLS failures become the
// result's diagnosis; only a failure to set up the TLS context itself throws. `running` is looked at after the
// connect and after the handshake; `deadline` is the end of the whole check.
TlsProbeInfo probe_tls(const QString& host, int port, const std::atomic<bool>& running,
                       std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

} // namespace orvane
