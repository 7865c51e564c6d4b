#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/weftline/map_discovery.h"
#include "app/modules/weftline/map_export.h"
#include "app/modules/weftline/map_store.h"
#include "tools/cli/cli_support.h"

#include <QCoreApplication>

#include <atomic>
#include <exception>
#include <optional>
#include <ostream>

namespace orvane::cli {

namespace {

constexpr const char* MAP_USAGE = "usage: orvane-cli map [--format json|dot]";

enum class MapFormat { json, dot };

std::optional<MapFormat> parse_options(const std::vector<std::string>& args)
{
    if (args.empty())
        return MapFormat::json;
    if (args.size() != 2 || args[0] != "--format")
        return std::nullopt;
    if (args[1] == "json")
        return MapFormat::json;
    if (args[1] == "dot")
        return MapFormat::dot;
    return std::nullopt;
}

} // namespace

int run_map(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto format = parse_options(args);
    if (!format) {
        err << MAP_USAGE << '\n';
        return EXIT_USAGE;
    }
    std::atomic<bool> running{true};
    InterruptWatch watch([&running] { running = false; });
    MapGraph graph;
    try {
        init_db();
        Session session = SessionLocal();
        const DiscoveryOutcome outcome = network_discovery().run(session, running);
        for (const QString& note : outcome.notes)
            err << "orvane-cli map: " << note.toStdString() << '\n';
        if (!running.load())
            return EXIT_FAILURE_RUN;
        Session reader = SessionLocal();
        graph = MapStore::load(reader).present_graph();
    } catch (const std::exception& e) {
        LOG_ERROR("Error drawing the map: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    out << (*format == MapFormat::json ? map_json(graph).dump() + '\n' : map_dot(graph));
    out.flush();
    return EXIT_OK;
}

} // namespace orvane::cli
