#pragma once

#include "app/modules/holdmere/models.h"

#include <functional>

namespace orvane::test {

// Each stores one record, filled by `fill`, through a session of its own and returns its id; fields left unset
// take the column defaults.
qint64 seed_device(const std::function<void(Device&)>& fill);
qint64 seed_port(const std::function<void(OpenPort&)>& fill);
qint64 seed_web_service(const std::function<void(WebService&)>& fill);

} // namespace orvane::test
