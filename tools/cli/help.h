#pragma once

#include <string>

namespace orvane::cli {

// What `orvane-cli --help` prints: every command, option and exit code (the man page is made from it).
std::string help_text();
// What `orvane-cli --version` prints.
std::string version_text();
// What `orvane-cli completion bash` prints: a bash completion script for the commands, options and presets.
std::string bash_completion_script();

} // namespace orvane::cli
