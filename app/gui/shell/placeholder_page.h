#pragma once

#include <QWidget>

namespace orvane {

// Holds a page slot for a module that does not exist yet.
class PlaceholderPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaceholderPage)
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
};

} // namespace orvane
