#pragma once

#include <QElapsedTimer>

namespace orvane {

// Lets a worker report its counts at most once per interval, however fast its tasks end: the first report is
// due at once, each later one once the interval has passed since the last. The final count is the worker's to
// send regardless.
class ProgressThrottle final {
public:
    static constexpr int DEFAULT_INTERVAL_MS = 100;

    explicit ProgressThrottle(int interval_ms = DEFAULT_INTERVAL_MS);

    // True when a report may go out now; it then counts as sent.
    bool due();

private:
    const int interval_ms_;
    QElapsedTimer last_;
};

} // namespace orvane
