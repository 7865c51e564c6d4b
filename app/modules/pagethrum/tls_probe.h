#pragma once

#include "app/modules/pagethrum/tls_probe_info.h"

#include <atomic>
#include <chrono>

namespace orvane {

// Opens a TLS connection of its own to host:port (verifying the chain, not the host name), reads the server
// certificate's expiry and issuer and closes again; no HTTP data is sent. Network and TLS failures become the
// result's diagnosis; only a failure to set up the TLS context itself throws. Each wait is bounded by 2.0 s and
// the whole probe by `deadline` and by 5 s of its own, either ending it as a time-out. `running` is looked at
// every 50 ms of every wait; once it is cleared the probe returns with no diagnosis and no certificate fields.
TlsProbeInfo probe_tls(const QString& host, int port, const std::atomic<bool>& running,
                       std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

} // namespace orvane
