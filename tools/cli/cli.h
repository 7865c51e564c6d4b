#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvane::cli {

// Exit codes of orvane-cli.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILURE_RUN = 1;
inline constexpr int EXIT_USAGE = 2;
// orvane-cli audit: a high finding is open (and its risk not accepted).
inline constexpr int EXIT_HIGH_FINDING = 3;

// Entry of orvane-cli: "sweep", "ports", "web", "inventory", "monitor", "map", "audit" or "notify" followed by that
// command's arguments.
int run(int argc, char** argv);
// The same, with the arguments after the command name and explicit output streams (tests use this).
int run_command(const std::string& command, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err);
// Logging to standard error and to the log file; when the log file cannot be opened, to standard error alone,
// after one warning on err.
void setup_logging(std::ostream& err);

// One command each, in its own file; args are the words after the command name.
int run_sweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_ports(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_web(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_inventory(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_monitor(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_map(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_audit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_watch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_events(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_notify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace orvane::cli
