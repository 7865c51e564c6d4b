#include "app/gui/widgets/field_grid.h"

#include <QGridLayout>
#include <QLabel>

namespace orvane {

const QString FIELD_NAME_SHEET = QStringLiteral("font-weight: bold; border: none;");

FieldGrid field_grid(const QStringList& fields, int spacing, bool selectable_values)
{
    FieldGrid grid;
    grid.layout = new QGridLayout;
    grid.layout->setSpacing(spacing);
    for (int row = 0; row < fields.size(); ++row) {
        auto* name = new QLabel(fields.at(row) + QLatin1Char(':'));
        name->setStyleSheet(FIELD_NAME_SHEET);
        grid.layout->addWidget(name, row, 0, Qt::AlignTop);
        auto* value = new QLabel;
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        if (selectable_values)
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid.layout->addWidget(value, row, 1);
        grid.values.append(value);
    }
    grid.layout->setColumnStretch(1, 1);
    return grid;
}

} // namespace orvane
