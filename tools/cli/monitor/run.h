#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvane::cli {

// orvane-cli monitor run [--metrics [ADDR:]PORT]: runs the stored monitors until Ctrl-C or SIGTERM, printing each
// state change as one JSON line, and serving the metrics when asked.
int run_monitors(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace orvane::cli
