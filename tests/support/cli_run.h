#pragma once

#include "tests/support/stderr_redirect.h"
#include "tools/cli/cli.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <iostream>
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

// Runs one command twice, its standard error a pipe and then a pseudo-terminal, and checks that it succeeds and
// that `progress` (e.g. "\rPinged 6/6 addresses, 1 answered") shows on the terminal only, with no progress word
// (the text's first word) and no carriage return on the pipe. Returns each run's standard output.
inline std::vector<std::string> expect_progress_on_a_terminal_only(const std::string& command,
                                                                   const std::vector<std::string>& args,
                                                                   const std::string& progress)
{
    const std::string word = progress.substr(1, progress.find(' ') - 1);
    std::vector<std::string> outputs;
    for (const auto kind : {CapturedStream::Kind::pipe, CapturedStream::Kind::terminal}) {
        const bool terminal = kind == CapturedStream::Kind::terminal;
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        CapturedStream err(kind);
        std::ostringstream out;
        int code = -1;
        {
            const StderrRedirect redirect(err.writer());
            code = cli::run_command(command, args, out, std::cerr);
        }
        const std::string shown = err.read_available();
        EXPECT_EQ(code, cli::EXIT_OK);
        if (terminal) {
            EXPECT_NE(shown.find(progress), std::string::npos) << shown;
        } else {
            EXPECT_EQ(shown.find('\r'), std::string::npos) << shown;
            EXPECT_EQ(shown.find(word), std::string::npos) << shown;
        }
        outputs.push_back(out.str());
    }
    return outputs;
}

} // namespace orvane::test
