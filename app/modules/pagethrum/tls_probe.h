#pragma once

#include "app/modules/pagethrum/tls_probe_info.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

typedef struct x509_st X509;

namespace orvane {

// Opens a TLS connection of its own to host:port (verifying the chain, not the host name), reads the server
// certificate's expiry and issuer and closes again; no HTTP data is sent. Network and TLS failures become the
// result's diagnosis; only a failure to set up the TLS context itself throws. Each wait is bounded by 2.0 s and
// the whole probe by `deadline` and by 5 s of its own, either ending it as a time-out. `running` is looked at
// every 50 ms of every wait; once it is cleared the probe returns with no diagnosis and no certificate fields.
TlsProbeInfo probe_tls(const QString& host, int port, const std::atomic<bool>& running,
                       std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// What a full handshake shows of a server's certificate, for the security checks.
struct TlsCertificateView {
    // Why no certificate could be read (a network or TLS failure); none once read or when stopped.
    std::optional<QString> error;
    std::shared_ptr<X509> leaf; // the server's own certificate, null when none was read
    // What chain verification found wrong, as (X509_V_ERR code, depth in the chain) in the order found.
    std::vector<std::pair<int, int>> verify_errors;
    bool ocsp_stapled = false;
    QString protocol; // e.g. "TLSv1.3", once the handshake completed
    QString cipher;
};

// One handshake with every protocol version and cipher suite the TLS library still allows (so that old servers
// answer too), asking for a stapled OCSP response, with the same limits as probe_tls. server_name: sent as SNI
// unless empty. Only a failure to set up the TLS context throws.
TlsCertificateView read_tls_certificate(const QString& host, int port, const QString& server_name,
                                        const std::atomic<bool>& running,
                                        std::chrono::steady_clock::time_point deadline
                                        = std::chrono::steady_clock::time_point::max());

} // namespace orvane
