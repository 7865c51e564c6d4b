#pragma once

#include "tools/cli/cli.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace orvane::test {

// One in-process orvane-cli command with its exit code and what it printed.
struct CliRun {
    int code = -1;
    std::string out;
    std::string err;

    // Standard output as one JSON value per line (Json = nlohmann::ordered_json keeps the printed key order).
    template <class Json = nlohmann::json>
    std::vector<Json> lines() const
    {
        std::vector<Json> parsed;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);)
            parsed.push_back(Json::parse(line));
        return parsed;
    }
};

inline CliRun run_cli(const std::string& command, const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    CliRun run;
    run.code = cli::run_command(command, args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

} // namespace orvane::test
