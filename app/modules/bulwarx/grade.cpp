#include "app/modules/bulwarx/grade.h"

#include <algorithm>

namespace orvane {

DeviceGrade grade_of(const std::vector<StoredFinding>& device_findings)
{
    DeviceGrade grade;
    for (const StoredFinding& stored : device_findings) {
        if (!stored.counts())
            continue;
        switch (stored.finding.severity) {
        case Severity::high:
            ++grade.high;
            break;
        case Severity::medium:
            ++grade.medium;
            break;
        case Severity::low:
            ++grade.low;
            break;
        case Severity::info:
            ++grade.info;
            break;
        }
    }
    grade.score = std::max(0, 100 - 40 * grade.high - 15 * grade.medium - 5 * grade.low);
    const int score = grade.high > 0 ? std::min(grade.score, 59) : grade.score;
    grade.letter = QLatin1Char(score >= 90 ? 'A' : score >= 75 ? 'B' : score >= 60 ? 'C' : score >= 40 ? 'D' : 'F');
    return grade;
}

QString grade_text(const DeviceGrade& grade)
{
    return QStringLiteral("%1 (%2)").arg(grade.letter).arg(grade.score);
}

} // namespace orvane
