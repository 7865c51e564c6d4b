#pragma once

#include "app/modules/bulwarx/finding_store.h"
#include "app/modules/bulwarx/grade.h"

#include <QFrame>

#include <vector>

class QLabel;

namespace orvane {

// The selected finding: what it is, where, since when, the evidence, the fix, the user's acceptance and its
// history; with the device's grade.
class BulwarxDetails final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BulwarxDetails)
public:
    explicit BulwarxDetails(QWidget* parent = nullptr);

    void show_finding(const StoredFinding& stored, const DeviceGrade& grade,
                      const std::vector<FindingHistoryEntry>& history);
    void show_nothing();

    QLabel* title_label = nullptr;
    QLabel* summary_label = nullptr; // severity, state, device, grade, port, seen
    QLabel* evidence_label = nullptr;
    QLabel* fix_label = nullptr;
    QLabel* accepted_label = nullptr;
    QLabel* history_label = nullptr;
};

// The colour of a severity in tables and the details.
QColor severity_colour(Severity severity);
// "High", "Medium", "Low", "Info".
QString severity_caption(Severity severity);

} // namespace orvane
