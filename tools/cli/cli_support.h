#pragma once

#include <QObject>
#include <QtGlobal>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {
class Session;
struct MergeOutcome;
} // namespace orvane

namespace orvane::cli {

// Prints the outcome of a --save as one JSON object: {"saved": true, "added": N, "updated": M}.
void print_save_outcome(std::ostream& out, bool saved, int added, int updated);

// A --save: creates missing tables, runs one merge in a session of its own and prints its outcome.
// True when the merge succeeded; an inventory that cannot be opened counts as a failed save.
bool save_to_inventory(std::ostream& out, const std::function<MergeOutcome(Session&)>& merge);

// True when `err` is the process's standard error and that is a terminal.
bool is_terminal(const std::ostream& err);

// One status line on standard error, rewritten in place (\r) as a run goes on, and wiped when it ends so that
// what follows starts on a clean line. Shows nothing when not enabled: a pipe or a file gets no progress.
class ProgressLine final {
public:
    ProgressLine(std::ostream& err, bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const std::string& text);
    void finish();

private:
    std::ostream& err_;
    const bool enabled_;
    std::size_t shown_ = 0; // length of the line on screen
};

// Calls on_interrupt (once) after Ctrl-C, and with on_terminate also after SIGTERM (how a service manager stops a
// long run), from the event loop rather than the signal handler.
class InterruptWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InterruptWatch)
public:
    explicit InterruptWatch(std::function<void()> on_interrupt, bool on_terminate = false, QObject* parent = nullptr);
    ~InterruptWatch() override;

    // What the SIGINT handler does; tests call it instead of raising the signal.
    static void request_interrupt();

private:
    void poll();

    std::function<void()> on_interrupt_;
    const bool on_terminate_;
    QTimer timer_;
    bool fired_ = false;
};

// A whole number, held to the int range so that a huge one still meets the range check's message; nothing when
// the text is no whole number.
std::optional<int> parse_whole_number(const std::string& text);

// One action of a command that has several ("monitor add", "notify test"): its words after the action's name.
using CommandAction = std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)>;

// Runs the action that the first word names with the words after it; the usage when no action has that name.
int run_action(const std::vector<std::string>& args, const std::vector<std::pair<std::string, CommandAction>>& actions,
               const char* usage, std::ostream& out, std::ostream& err);

// The one argument of "remove ID": a whole number from 1 on; nothing for any other words.
std::optional<int> id_argument(const std::vector<std::string>& args);

// Prints JSON lines that `build` appends to its text over the inventory (init_db first), built whole before
// anything is printed so that a failed read leaves standard output empty; a failure is logged as
// "Error reading <what>: ..." and exits with EXIT_FAILURE_RUN.
int print_lines_built_whole(std::ostream& out, const char* what, const std::function<void(std::string&)>& build);

// "remove ID": removes with `remove` (false: there was none) over the inventory (init_db first), then prints
// {"removed": ID}; "No <noun> has the id ID." and EXIT_FAILURE_RUN when there was none.
int remove_by_id(const std::vector<std::string>& args, const char* usage, const char* noun,
                 const std::function<bool(qint64)>& remove, std::ostream& out, std::ostream& err);

} // namespace orvane::cli
