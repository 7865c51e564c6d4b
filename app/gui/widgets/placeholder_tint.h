#pragma once

#include <QColor>
#include <QObject>

namespace orvane {

// Qt draws a placeholder in the field's text colour at half strength, which on the dark theme falls below a
// readable contrast, and this Qt's style sheets cannot set it. Installed on the application, this gives every
// text field's palette the theme's subtext colour again whenever a polish or a style sheet resets it.
class PlaceholderTint final : public QObject {
    Q_OBJECT
public:
    static inline const QColor COLOUR{0xa6, 0xad, 0xc8}; // #a6adc8

    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace orvane
