#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvane::cli {

// orvane-cli monitor maintenance add|list|remove: the windows that mute the alerts of some monitors, or of all.
int monitor_maintenance(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace orvane::cli
