#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/holdmere/inventory_export.h"

#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::cli {

namespace {

constexpr const char* INVENTORY_USAGE = "usage: orvane-cli inventory export --format csv|json";

enum class ExportFormat { csv, json };

// The format, or nothing when the words do not fit the usage.
std::optional<ExportFormat> parse_options(const std::vector<std::string>& args)
{
    if (args.size() != 3 || args[0] != "export" || args[1] != "--format")
        return std::nullopt;
    if (args[2] == "csv")
        return ExportFormat::csv;
    if (args[2] == "json")
        return ExportFormat::json;
    return std::nullopt;
}

} // namespace

int run_inventory(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto format = parse_options(args);
    if (!format) {
        err << INVENTORY_USAGE << '\n';
        return EXIT_USAGE;
    }
    // Built whole before anything is printed, so that a failed read leaves standard output empty.
    std::string text;
    try {
        init_db();
        Session session = SessionLocal();
        text = *format == ExportFormat::csv ? inventory_csv(session) : inventory_json(session).dump() + '\n';
    } catch (const std::exception& e) {
        LOG_ERROR("Error reading the inventory: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    out << text;
    out.flush();
    return EXIT_OK;
}

} // namespace orvane::cli
