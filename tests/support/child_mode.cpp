#include "tests/support/child_mode.h"

#include <map>
#include <string>

namespace orvane::test {

namespace {

// Filled by static initialisers, so it must exist before the first of them runs.
std::map<std::string, ChildModeMain>& modes()
{
    static std::map<std::string, ChildModeMain> registered;
    return registered;
}

} // namespace

ChildMode::ChildMode(const char* flag, ChildModeMain main)
{
    modes()[flag] = main;
}

ChildModeMain find_child_mode(int argc, char** argv)
{
    if (argc < 2)
        return nullptr;
    const auto found = modes().find(argv[1]);
    return found == modes().end() ? nullptr : found->second;
}

} // namespace orvane::test
