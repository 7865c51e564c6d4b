#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// Runs `body` on a thread of its own inside a network namespace made for it: a loopback interface only, up, whose
// firewall drops every SYN to the given ports, so that connects there are never answered (a silent target).
// Threads and child processes that `body` starts live there too. Returns why the namespace could not be made
// (not root, no nft), or nothing once `body` has run.
std::optional<std::string> run_in_private_network(const std::vector<int>& silent_ports,
                                                  const std::function<void()>& body);

} // namespace orvane::test
