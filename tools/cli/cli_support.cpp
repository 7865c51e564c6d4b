#include "tools/cli/cli_support.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/holdmere/service.h"
#include "tools/cli/cli.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <ostream>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvane::cli {

namespace {

std::atomic<bool> interrupted{false};

// SIGINT, and SIGTERM when asked for.
extern "C" void on_stop_signal(int)
{
    interrupted.store(true);
}

constexpr int POLL_INTERVAL_MS = 50;

} // namespace

void print_save_outcome(std::ostream& out, bool saved, int added, int updated)
{
    // Written by hand to keep the documented key order and spacing (a JSON object would sort its keys).
    out << "{\"saved\": " << (saved ? "true" : "false") << ", \"added\": " << added << ", \"updated\": " << updated
        << "}" << std::endl;
}

bool save_to_inventory(std::ostream& out, const std::function<MergeOutcome(Session&)>& merge)
{
    MergeOutcome outcome;
    try {
        init_db();
        Session session = SessionLocal();
        outcome = merge(session);
    } catch (const std::exception& e) {
        LOG_ERROR("Error opening the inventory: {}", e.what());
    }
    print_save_outcome(out, outcome.success, outcome.added, outcome.updated);
    return outcome.success;
}

bool is_terminal(const std::ostream& err)
{
#ifdef _WIN32
    return &err == &std::cerr && _isatty(_fileno(stderr)) != 0;
#else
    return &err == &std::cerr && isatty(fileno(stderr)) != 0;
#endif
}

ProgressLine::ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}

ProgressLine::~ProgressLine()
{
    finish();
}

void ProgressLine::show(const std::string& text)
{
    if (!enabled_)
        return;
    // Spaces cover what a longer earlier line left behind. One write, so that a log line from another thread
    // never lands between the carriage return and the text.
    err_ << ('\r' + text + std::string(shown_ > text.size() ? shown_ - text.size() : 0, ' ')) << std::flush;
    shown_ = text.size();
}

void ProgressLine::finish()
{
    if (!enabled_ || shown_ == 0)
        return;
    err_ << ('\r' + std::string(shown_, ' ') + '\r') << std::flush;
    shown_ = 0;
}

InterruptWatch::InterruptWatch(std::function<void()> on_interrupt, bool on_terminate, QObject* parent)
    : QObject(parent), on_interrupt_(std::move(on_interrupt)), on_terminate_(on_terminate)
{
    interrupted.store(false);
    std::signal(SIGINT, on_stop_signal);
    if (on_terminate_)
        std::signal(SIGTERM, on_stop_signal);
    connect(&timer_, &QTimer::timeout, this, &InterruptWatch::poll);
    timer_.start(POLL_INTERVAL_MS);
}

InterruptWatch::~InterruptWatch()
{
    std::signal(SIGINT, SIG_DFL);
    if (on_terminate_)
        std::signal(SIGTERM, SIG_DFL);
}

void InterruptWatch::request_interrupt()
{
    interrupted.store(true);
}

void InterruptWatch::poll()
{
    if (fired_ || !interrupted.load())
        return;
    fired_ = true;
    on_interrupt_();
}

std::optional<int> parse_whole_number(const std::string& text)
{
    const std::size_t digits_from = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() == digits_from || text.find_first_not_of("0123456789", digits_from) != std::string::npos)
        return std::nullopt;
    const bool negative = text[0] == '-';
    long long value = 0;
    for (std::size_t i = digits_from; i < text.size(); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

int run_action(const std::vector<std::string>& args, const std::vector<std::pair<std::string, CommandAction>>& actions,
               const char* usage, std::ostream& out, std::ostream& err)
{
    if (!args.empty()) {
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        for (const auto& [name, action] : actions) {
            if (args[0] == name)
                return action(rest, out, err);
        }
    }
    err << usage << '\n';
    return EXIT_USAGE;
}

std::optional<int> id_argument(const std::vector<std::string>& args)
{
    const auto id = args.size() == 1 ? parse_whole_number(args[0]) : std::nullopt;
    if (!id || *id < 1)
        return std::nullopt;
    return id;
}

int print_lines_built_whole(std::ostream& out, const char* what, const std::function<void(std::string&)>& build)
{
    std::string text;
    try {
        init_db();
        build(text);
    } catch (const std::exception& e) {
        LOG_ERROR("Error reading {}: {}", what, e.what());
        return EXIT_FAILURE_RUN;
    }
    out << text;
    out.flush();
    return EXIT_OK;
}

int remove_by_id(const std::vector<std::string>& args, const char* usage, const char* noun,
                 const std::function<bool(qint64)>& remove, std::ostream& out, std::ostream& err)
{
    const auto id = id_argument(args);
    if (!id) {
        err << usage << '\n';
        return EXIT_USAGE;
    }
    bool removed = false;
    try {
        init_db();
        removed = remove(*id);
    } catch (const std::exception& e) {
        LOG_ERROR("Error opening the inventory: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    if (!removed) {
        err << "No " << noun << " has the id " << *id << ".\n";
        return EXIT_FAILURE_RUN;
    }
    LOG_INFO("Removed {} {}", noun, *id);
    out << "{\"removed\": " << *id << "}" << std::endl;
    return EXIT_OK;
}

} // namespace orvane::cli
