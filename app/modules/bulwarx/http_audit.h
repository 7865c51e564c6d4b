#pragma once

#include "app/modules/bulwarx/finding.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <vector>

namespace orvane {

struct HttpAuditResult {
    bool speaks_http = false;
    bool completed = false;
    long status = 0;
    std::vector<Finding> findings;
    QString error;
};

// One GET of http(s)://address:port/ without following redirects (no other host is visited) and without
// verifying the certificate (the TLS checks grade it), graded for its security headers and cookies.
HttpAuditResult audit_http(const QString& address, int port, bool https, const std::atomic<bool>& running,
                           std::chrono::steady_clock::time_point deadline);

} // namespace orvane
