#pragma once

#include "app/modules/bulwarx/finding.h"

#include <algorithm>
#include <string>
#include <vector>

namespace orvane::test {

// The rules that fired, sorted, so that a test compares them whatever order the grader found them in.
inline std::vector<std::string> sorted_finding_ids(const std::vector<Finding>& findings)
{
    std::vector<std::string> result;
    for (const Finding& finding : findings)
        result.push_back(finding.id.toStdString());
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace orvane::test
