#pragma once

#include <filesystem>

namespace orvane::test {

// Makes a folder read-only while it lives: its mode becomes r-x, and a thread of root gives up its right to pass over
// file permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) until then, so that it meets the folder as a user would.
// The rights are a thread's own: threads started meanwhile by this one lack them too, other threads keep theirs.
class ReadOnlyFolder final {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::perms before_;
    bool rights_dropped_ = false;
};

} // namespace orvane::test
