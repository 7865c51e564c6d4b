#pragma once

#include <QWidget>

namespace orvane {

// The start page: the platform's modules as cards, four to a row.
class Dashboard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Dashboard)
public:
    explicit Dashboard(QWidget* parent = nullptr);
};

} // namespace orvane
