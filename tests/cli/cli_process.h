#pragma once

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>

namespace orvane::test {

// orvane-cli as a process of its own (this test executable in its "--run-cli" mode), with every data location
// below `base`, for runs that need signals or a second writer. Killed at destruction if still running.
class CliProcess final {
public:
    CliProcess(const std::filesystem::path& base, const QStringList& args);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // The next whole line of standard output, waiting up to timeout_ms; none when none came.
    std::optional<std::string> next_line(int timeout_ms);
    // The first line of standard error that contains the text, waiting up to timeout_ms.
    std::optional<std::string> wait_for_error_line(const std::string& text, int timeout_ms);
    void send_signal(int signal);
    // True when it ended within timeout_ms.
    bool wait_finished(int timeout_ms);
    // The exit code, -1 after a crash or while running.
    int exit_code() const;
    // All it wrote to standard error so far.
    std::string error_text();

private:
    void drain();

    QProcess process_;
    std::string out_;
    std::string err_;
    std::size_t err_seen_ = 0; // how much of err_ wait_for_error_line has looked at
};

} // namespace orvane::test
