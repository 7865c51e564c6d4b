#pragma once

#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace orvane {

// Ordered from the least to the most serious.
enum class Severity { info, low, medium, high };

QString severity_text(Severity severity);
std::optional<Severity> severity_from_text(const QString& text);

// Where a finding comes from: what the inventory holds, or one of the probes of a service.
enum class FindingSource { inventory, tls, ssh, http };

QString source_text(FindingSource source);
std::optional<FindingSource> source_from_text(const QString& text);

// One security finding on one device (and port, for a service's findings), in the user's words.
struct Finding {
    QString id;      // the rule, e.g. "telnet-open"; with device and port it names the finding
    Severity severity = Severity::info;
    QString device;  // the device's address
    int port = 0;    // 0: about the device as a whole
    QString title;
    QString evidence; // what was seen, and when
    QString fix;
    FindingSource source = FindingSource::inventory;
    std::optional<qint64> device_id; // the inventory's device, when it is one

    bool operator==(const Finding&) const = default;
};

// {"id", "severity", "device", "port" (null for 0), "title", "evidence", "fix"}, in that order.
nlohmann::ordered_json finding_json(const Finding& finding);

// Most serious first, then by device address (by value), port and id: the order findings are printed in.
bool finding_before(const Finding& a, const Finding& b);
void sort_findings(std::vector<Finding>& findings);

} // namespace orvane

Q_DECLARE_METATYPE(orvane::Finding)
