#pragma once

#include "app/core/text.h"

#include <QString>

#include <optional>

namespace orvane {

// The TLS certificate probe's result. expiry and issuer are read from the presented certificate after a successful
// handshake and after one whose chain did not verify (beside that diagnosis); any other failure leaves the dash.
struct TlsProbeInfo {
    QString expiry = DASH;
    QString issuer = DASH;
    // The certificate's SHA-256 fingerprint ("AB:CD:..."), read with the expiry; empty when none was read.
    QString fingerprint;
    // The diagnosis in the user's words; absent when the handshake succeeded or the probe was stopped.
    std::optional<QString> error;
    bool protocol_mismatch = false;
    bool sni_error = false;
};

} // namespace orvane
