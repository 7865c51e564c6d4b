#pragma once

#include "app/modules/bulwarx/finding.h"
#include "app/modules/bulwarx/tls_hello.h"
#include "app/modules/pagethrum/probe_connection.h"
#include "app/modules/pagethrum/tls_probe.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace orvane {

// What a server answered to one hand-built ClientHello.
struct HelloAnswer {
    enum class Kind { hello, refused, not_tls, unreachable, timed_out, stopped };

    Kind kind = Kind::unreachable;
    ServerHello hello; // hello only
    QString text;      // why, for the others
};

// One connection: sends the ClientHello and reads no further than the ServerHello (or the refusal). A server that
// closes, sends an alert or anything but a ServerHello refused or does not speak TLS; nothing is made of garbage.
HelloAnswer send_client_hello(const QString& address, int port, std::uint16_t version,
                              const std::vector<std::uint16_t>& suites, const std::string& server_name,
                              const ProbeClock& limits);

// The outcome of the TLS checks of one port.
struct TlsAuditResult {
    bool speaks_tls = false;
    bool completed = false; // every test ran to its end (none cut off by the deadline or a stop)
    std::vector<Finding> findings;
    QString error;
};

// The TLS checks of address:port: which of SSL 3.0 to TLS 1.3 the server accepts and whether it picks any weak
// kind of cipher suite (hand-built ClientHellos, one connection each), then one full handshake for the
// certificate. names: what users call the device besides its address (for the name check); the first is sent as
// SNI. At most 11 connections, within the deadline.
TlsAuditResult audit_tls(const QString& address, int port, const QStringList& names, const std::atomic<bool>& running,
                         std::chrono::steady_clock::time_point deadline);

// The certificate findings of a handshake's view: key size, signature hash, names, trust, expiry, OCSP stapling.
std::vector<Finding> grade_certificate(const TlsCertificateView& view, const QString& address, const QStringList& names,
                                       int port, const QDateTime& now);

} // namespace orvane
