#include "tests/cli/cli_process.h"

#include "app/core/paths.h"
#include "tests/support/child_mode.h"
#include "tools/cli/cli.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <csignal>
#include <vector>

#include <signal.h>

namespace orvane::test {

namespace {

// "--run-cli BASE COMMAND [ARGUMENTS...]": orvane-cli COMMAND ARGUMENTS with its files below BASE.
int run_cli_harness(int argc, char** argv)
{
    if (argc < 4)
        return cli::EXIT_USAGE;
    paths::set_base_dir_override(std::filesystem::path(argv[2]));
    std::vector<char*> cli_args{argv[0]};
    for (int i = 3; i < argc; ++i)
        cli_args.push_back(argv[i]);
    cli_args.push_back(nullptr);
    return cli::run(static_cast<int>(cli_args.size()) - 1, cli_args.data());
}

const ChildMode cli_mode("--run-cli", run_cli_harness);

} // namespace

CliProcess::CliProcess(const std::filesystem::path& base, const QStringList& args)
{
    process_.start(QCoreApplication::applicationFilePath(),
        QStringList{QStringLiteral("--run-cli"), QString::fromStdString(base.string())} + args);
    process_.waitForStarted();
}

CliProcess::~CliProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

void CliProcess::drain()
{
    out_ += process_.readAllStandardOutput().toStdString();
    err_ += process_.readAllStandardError().toStdString();
}

std::optional<std::string> CliProcess::next_line(int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        drain();
        if (const auto end = out_.find('\n'); end != std::string::npos) {
            std::string line = out_.substr(0, end);
            out_.erase(0, end + 1);
            return line;
        }
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            return std::nullopt;
        process_.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

std::optional<std::string> CliProcess::wait_for_error_line(const std::string& text, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        drain();
        for (std::size_t end; (end = err_.find('\n', err_seen_)) != std::string::npos; err_seen_ = end + 1) {
            const std::string line = err_.substr(err_seen_, end - err_seen_);
            if (line.find(text) != std::string::npos) {
                err_seen_ = end + 1;
                return line;
            }
        }
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            return std::nullopt;
        process_.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

void CliProcess::send_signal(int signal)
{
    ::kill(static_cast<pid_t>(process_.processId()), signal);
}

bool CliProcess::wait_finished(int timeout_ms)
{
    const bool finished = process_.state() == QProcess::NotRunning || process_.waitForFinished(timeout_ms);
    drain();
    return finished;
}

int CliProcess::exit_code() const
{
    if (process_.state() != QProcess::NotRunning || process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

std::string CliProcess::error_text()
{
    drain();
    return err_;
}

} // namespace orvane::test
