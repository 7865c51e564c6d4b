#pragma once

#include <QWidget>

namespace orvane {

// The About page behind the "Settings" button: version, credits and the two notices. It holds no settings.
class SettingsPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPage)
public:
    explicit SettingsPage(QWidget* parent = nullptr);
};

} // namespace orvane
