#include "app/gui/shell/placeholder_page.h"

#include <QHBoxLayout>
#include <QLabel>

namespace orvane {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    auto* label = new QLabel(title + QStringLiteral(" Module - Coming Soon"));
    label->setObjectName(QStringLiteral("placeholder_label"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #a6adc8; font-size: 24px;"));
    layout->addWidget(label);
}

} // namespace orvane
