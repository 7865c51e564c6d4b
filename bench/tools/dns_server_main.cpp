// The loopback DNS server of the tests as a stand-alone process, for the whole-program naming comparisons:
//   orvane_dns_server [--mode answer|nxdomain|never|drop_first|rate:N|delay:MS|...] [--address A] [--port P]
// Prints "listening on A:P" once it serves, runs until SIGINT or SIGTERM, then prints its counts.

#include "tests/support/loopback_dns_server.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr const char* USAGE = "usage: orvane_dns_server [--mode MODE] [--address IPV4] [--port PORT]\n"
                              "  MODE: answer nxdomain never drop_first rate:N delay:MS wrong_id pointer_loop\n"
                              "        long_name raw_bytes truncated other_socket";

std::optional<int> parse_port(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int port = std::stoi(text);
    return port <= 65535 ? std::optional(port) : std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    orvane::test::DnsBehaviour behaviour;
    orvane::test::DnsServerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (i + 1 >= argc) {
            std::cerr << USAGE << '\n';
            return 2;
        }
        const std::string value = argv[++i];
        const auto mode = word == "--mode" ? orvane::test::parse_dns_behaviour(value) : std::nullopt;
        const auto port = word == "--port" ? parse_port(value) : std::nullopt;
        if (mode) {
            behaviour = *mode;
        } else if (word == "--address") {
            options.address = value;
        } else if (port) {
            options.port = *port;
        } else {
            std::cerr << USAGE << '\n';
            return 2;
        }
    }

    // Blocked before the serving thread starts, so only sigwait below ever takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        orvane::test::LoopbackDnsServer server(behaviour, options);
        std::cout << "listening on " << server.address() << ':' << server.port() << " mode "
                  << to_string(behaviour) << std::endl;
        int signal = 0;
        sigwait(&stop_signals, &signal);
        std::cout << "queries " << server.query_count() << " replies " << server.reply_count() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "orvane_dns_server: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
