#include "tools/cli/cli.h"

#include <ostream>

namespace orvane::cli {

int run_web(const std::vector<std::string>& /*args*/, std::ostream& /*out*/, std::ostream& err)
{
    err << "orvane-cli web: not available yet\n";
    return EXIT_USAGE;
}

} // namespace orvane::cli
