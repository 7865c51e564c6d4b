#pragma once

namespace orvane::test {

// A way for a test to start this test executable as a child process that does something other than run tests:
// its first argument names the mode. A test file registers its mode with a static ChildMode.
using ChildModeMain = int (*)(int argc, char** argv);

class ChildMode final {
public:
    ChildMode(const char* flag, ChildModeMain main);
};

// The mode that argv[1] names, or nullptr.
ChildModeMain find_child_mode(int argc, char** argv);

} // namespace orvane::test
