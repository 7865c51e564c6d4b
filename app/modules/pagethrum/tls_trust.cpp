#include "app/modules/pagethrum/tls_trust.h"

#include <mutex>

namespace orvane {

namespace {

std::mutex trust_mutex;
QString ca_file;

} // namespace

void set_trusted_ca_file(const QString& path)
{
    std::lock_guard lock(trust_mutex);
    ca_file = path;
}

QString trusted_ca_file()
{
    std::lock_guard lock(trust_mutex);
    return ca_file;
}

} // namespace orvane
