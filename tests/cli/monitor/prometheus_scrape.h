#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// One sample of the Prometheus text format: name{label="value",...} value.
struct MetricSample {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};

// The body of GET http://127.0.0.1:port/metrics; none when the request fails or the status is not 200.
std::optional<std::string> scrape_metrics(int port);
// The samples of the text, label values unescaped; a line that does not parse fails the calling test.
std::vector<MetricSample> parse_metrics(const std::string& text);
// The samples of one metric whose monitor label is the id.
std::vector<MetricSample> samples_of(const std::vector<MetricSample>& samples, const std::string& name,
    long long monitor_id);

} // namespace orvane::test
