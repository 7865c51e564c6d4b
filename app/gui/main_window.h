#pragma once

#include <QMainWindow>

namespace orvane {

// Placeholder until the application shell lands.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
};

} // namespace orvane
