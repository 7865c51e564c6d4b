#pragma once

#include "app/gui/sentrova/notifier.h"

#include <QString>

#include <vector>

namespace orvane::test {

// One desktop notification as it was asked for.
struct Notice {
    QString title;
    QString text;
    DesktopNotifier::Urgency urgency;
};

// Keeps the notifications it is given instead of showing them.
class RecordingNotifier final : public DesktopNotifier {
public:
    void notify(const QString& title, const QString& text, Urgency urgency) override
    {
        notices.push_back({title, text, urgency});
    }
    std::vector<Notice> notices;
};

} // namespace orvane::test
