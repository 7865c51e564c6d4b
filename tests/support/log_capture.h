#pragma once

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::test {

// Records every log line as "LEVEL message" (for example "INFO Logger initialized.") while it lives.
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;
    // True when some line starts with the given prefix.
    bool contains_prefix(const std::string& prefix) const;

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

} // namespace orvane::test
