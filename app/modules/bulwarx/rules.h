#pragma once

#include "app/modules/bulwarx/finding.h"

#include <QString>

#include <vector>

namespace orvane {

// What every finding of one kind shares: its id, usual severity, title and fix. The checks add the evidence.
struct FindingRule {
    const char* id;
    Severity severity;
    FindingSource source;
    const char* title;
    const char* fix;
};

// Every rule, in the order the README lists them.
const std::vector<FindingRule>& finding_rules();
// The rule with that id; an unknown id is a programming error (std::out_of_range).
const FindingRule& finding_rule(const QString& id);

// A finding of the rule on device:port with the given evidence.
Finding make_finding(const QString& rule_id, const QString& device, int port, const QString& evidence);

} // namespace orvane
