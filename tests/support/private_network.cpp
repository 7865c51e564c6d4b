#include "tests/support/private_network.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace orvane::test {

std::optional<std::string> run_in_private_network(const std::vector<int>& silent_ports,
                                                  const std::function<void()>& body)
{
    std::optional<std::string> failure;
    // A namespace belongs to the thread that unshares it (and what that thread starts), never to the process.
    std::thread thread([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            failure = std::string("cannot make a network namespace: ") + std::strerror(errno);
            return;
        }
        std::string ports;
        for (int port : silent_ports)
            ports += (ports.empty() ? "" : ", ") + std::to_string(port);
        const std::string setup = "ip link set lo up && nft add table inet silent && nft add chain inet silent input "
                                  "'{ type filter hook input priority 0; }'"
            + (ports.empty() ? std::string()
                             : " && nft add rule inet silent input tcp dport '{ " + ports
                                   + " }' 'tcp flags & (syn | ack) == syn' drop");
        // The shell and its commands are children of this thread, so they act on its namespace.
        if (std::system((setup + " >/dev/null 2>&1").c_str()) != 0) {
            failure = "cannot set up the namespace's loopback and firewall (ip, nft)";
            return;
        }
        body();
    });
    thread.join();
    return failure;
}

} // namespace orvane::test
