#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <iosfwd>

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

// Calls on_interrupt (once) after Ctrl-C, from the event loop rather than the signal handler.
class InterruptWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InterruptWatch)
public:
    explicit InterruptWatch(std::function<void()> on_interrupt, QObject* parent = nullptr);
    ~InterruptWatch() override;

    // What the SIGINT handler does; tests call it instead of raising the signal.
    static void request_interrupt();

private:
    void poll();

    std::function<void()> on_interrupt_;
    QTimer timer_;
    bool fired_ = false;
};

} // namespace orvane::cli
