#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QGridLayout;
class QLabel;

namespace orvane {

// The style of a field's bold "Name:" caption in a details panel.
extern const QString FIELD_NAME_SHEET;

// A details panel's fields: a bold "Name:" caption beside a wrapping value, one row per field. Values show plain
// text only (what comes from the network is never markup); `values` holds them in the order of `fields`.
struct FieldGrid {
    QGridLayout* layout = nullptr;
    QList<QLabel*> values;
};

FieldGrid field_grid(const QStringList& fields, int spacing, bool selectable_values);

} // namespace orvane
