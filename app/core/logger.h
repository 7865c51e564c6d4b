#pragma once

#include <spdlog/spdlog.h>

namespace orvane {

// The one process-wide logger. Use the LOG_* macros so each record carries its unit, function and line.
spdlog::logger& logger();

// Where the console output goes: the application uses standard output; the command-line tool keeps
// standard output for its JSON and logs to standard error.
enum class ConsoleStream { standard_output, standard_error };

// Gives the logger exactly a colour console output (when that stream exists) and the rotating log file.
// Calling it again replaces the outputs instead of adding more. Throws when the logs folder cannot be created or
// the log file cannot be opened; the console output is then already in place. Both outputs write control
// characters of a message as escapes (\n, \r, \t, \x1b), so every record stays one line.
void setup_logger(ConsoleStream console = ConsoleStream::standard_output);
// Gives the logger the console output alone (when that stream exists), for a tool that goes on without its log file.
void setup_console_logger(ConsoleStream console);

// ERROR records that repeat (the same line of code, the same failure text after the last ": ") are written once,
// then counted: "... (repeated 7,270 times in 73 s)" follows when they stop for 10 s, and every 5 minutes while
// they go on. This writes the counts not yet written, as a program ends.
void report_repeated_errors();
// Test seam: forgets the errors seen so far, so that the next of each is written again.
void forget_repeated_errors();

} // namespace orvane

#define LOG_DEBUG(...) SPDLOG_LOGGER_DEBUG(&::orvane::logger(), __VA_ARGS__)
#define LOG_INFO(...) SPDLOG_LOGGER_INFO(&::orvane::logger(), __VA_ARGS__)
#define LOG_ERROR(...) SPDLOG_LOGGER_ERROR(&::orvane::logger(), __VA_ARGS__)
