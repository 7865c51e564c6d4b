#include "tests/support/log_capture.h"

#include "app/core/logger.h"

#include <algorithm>

namespace orvane::test {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        const char* level = msg.level == spdlog::level::debug ? "DEBUG"
            : msg.level == spdlog::level::info                ? "INFO"
            : msg.level == spdlog::level::err                 ? "ERROR"
                                                              : "OTHER";
        lines_.push_back(std::string(level) + " " + std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>())
{
    forget_repeated_errors(); // each capture sees the first of every error
    logger().sinks().push_back(sink_);
}

LogCapture::~LogCapture()
{
    auto& sinks = logger().sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<std::string> LogCapture::lines() const
{
    return sink_->lines();
}

bool LogCapture::contains(const std::string& line) const
{
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

bool LogCapture::contains_prefix(const std::string& prefix) const
{
    const auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

} // namespace orvane::test
