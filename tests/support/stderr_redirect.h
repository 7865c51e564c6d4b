#pragma once

#include <string>

namespace orvane::test {

// Points the process's standard error (descriptor 2, and std::cerr with it) at another descriptor while it lives.
class StderrRedirect final {
public:
    explicit StderrRedirect(int fd);
    ~StderrRedirect();
    StderrRedirect(const StderrRedirect&) = delete;
    StderrRedirect& operator=(const StderrRedirect&) = delete;

private:
    int saved_ = -1;
};

// Either end of a pipe, or a pseudo-terminal: what a command run in the test writes to `writer()` can be read
// back from the other end without blocking.
class CapturedStream final {
public:
    enum class Kind { pipe, terminal };

    explicit CapturedStream(Kind kind);
    ~CapturedStream();
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    int writer() const { return writer_; }
    // Everything written so far that was not read yet.
    std::string read_available();

private:
    int reader_ = -1;
    int writer_ = -1;
};

} // namespace orvane::test
