#include "tests/cli/monitor/prometheus_scrape.h"

#include "tests/support/loopback_socket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace orvane::test {

std::optional<std::string> scrape_metrics(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return std::nullopt;
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && send_all(fd, "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            response.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto body = response.find("\r\n\r\n");
    if (response.rfind("HTTP/1.1 200", 0) != 0 && response.rfind("HTTP/1.0 200", 0) != 0)
        return std::nullopt;
    if (body == std::string::npos)
        return std::nullopt;
    return response.substr(body + 4);
}

std::vector<MetricSample> parse_metrics(const std::string& text)
{
    std::vector<MetricSample> samples;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        MetricSample sample;
        std::size_t at = line.find_first_of("{ ");
        sample.name = line.substr(0, at);
        bool ok = at != std::string::npos;
        if (ok && line[at] == '{') {
            ++at;
            while (ok && line[at] != '}') {
                const auto equals = line.find("=\"", at);
                ok = equals != std::string::npos;
                if (!ok)
                    break;
                const std::string key = line.substr(at, equals - at);
                std::string value;
                std::size_t i = equals + 2;
                for (; i < line.size() && line[i] != '"'; ++i) {
                    if (line[i] == '\\' && i + 1 < line.size()) {
                        ++i;
                        value += line[i] == 'n' ? '\n' : line[i];
                    } else {
                        value += line[i];
                    }
                }
                ok = i < line.size();
                sample.labels[key] = value;
                at = i + 1;
                if (ok && line[at] == ',')
                    ++at;
                ok = ok && at < line.size();
            }
            ++at;
        }
        if (ok) {
            const std::string number = line.substr(at);
            char* end = nullptr;
            sample.value = std::strtod(number.c_str(), &end);
            ok = end != number.c_str() && *end == '\0';
        }
        EXPECT_TRUE(ok) << "unparsed line: " << line;
        if (ok)
            samples.push_back(sample);
    }
    return samples;
}

std::vector<MetricSample> samples_of(const std::vector<MetricSample>& samples, const std::string& name,
    long long monitor_id)
{
    std::vector<MetricSample> found;
    for (const MetricSample& sample : samples) {
        const auto id = sample.labels.find("monitor");
        if (sample.name == name && id != sample.labels.end() && id->second == std::to_string(monitor_id))
            found.push_back(sample);
    }
    return found;
}

} // namespace orvane::test
