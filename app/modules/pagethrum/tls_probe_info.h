#pragma once

#include "app/core/text.h"

#include <QString>

#include <optional>

namespace orvane {

// The TLS certificate probe's result. expiry and issuer leave the dash only after a successful handshake.
struct TlsProbeInfo {
    QString expiry = DASH;
    QString issuer = DASH;
    // The diagnosis in the user's words; absent when the handshake succeeded or the probe was stopped.
    std::optional<QString> error;
    bool protocol_mismatch = false;
    bool sni_error = false;
};

} // namespace orvane
