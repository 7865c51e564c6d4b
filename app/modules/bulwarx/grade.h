#pragma once

#include "app/modules/bulwarx/finding_store.h"

#include <QChar>
#include <QString>

#include <vector>

namespace orvane {

// A device's standing from its open findings that are not accepted: a score from 100 down (40 off for each high,
// 15 for each medium, 5 for each low; info costs nothing; never below 0) and a letter from the score (A from 90,
// B from 75, C from 60, D from 40, F below), no better than D while a high finding is open.
struct DeviceGrade {
    int score = 100;
    QChar letter = QLatin1Char('A');
    int high = 0;
    int medium = 0;
    int low = 0;
    int info = 0;
};

DeviceGrade grade_of(const std::vector<StoredFinding>& device_findings);
// "B (80)"
QString grade_text(const DeviceGrade& grade);

} // namespace orvane
