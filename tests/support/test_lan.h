#pragma once

#include "tests/support/namespace_hosts.h"

#include <string>
#include <vector>

namespace orvane::test {

// The small office LAN of network namespaces that test_lan.sh builds (its layout is described there), for the life
// of a test suite. Its namespaces are named after this process, so that runs at the same time never meet.
class TestLan final {
public:
    // Builds it; where that fails (not root, no iproute2 or nftables) nothing is left and why() says what failed.
    TestLan();
    // Closes the listeners, then removes every namespace.
    ~TestLan();
    TestLan(const TestLan&) = delete;
    TestLan& operator=(const TestLan&) = delete;

    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    // The namespace of one of the LAN's hosts ("scan", "web", ...).
    std::string namespace_of(const std::string& host) const { return tag_ + "-" + host; }
    // A TCP listener on every address of a host, kept open (and its connections left unaccepted) until the LAN goes.
    bool listen(const std::string& host, int port);

private:
    bool run_script(const std::string& action);

    std::string tag_;
    std::string why_;
    bool ready_ = false;
    std::vector<int> listeners_;
};


} // namespace orvane::test
