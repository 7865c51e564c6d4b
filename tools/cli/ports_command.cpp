#include "tools/cli/cli.h"

#include <ostream>

namespace orvane::cli {

int run_ports(const std::vector<std::string>& /*args*/, std::ostream& /*out*/, std::ostream& err)
{
    err << "orvane-cli ports: not available yet\n";
    return EXIT_USAGE;
}

} // namespace orvane::cli
