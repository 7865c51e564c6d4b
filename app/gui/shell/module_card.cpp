#include "app/gui/shell/module_card.h"

#include <QLabel>
#include <QVBoxLayout>

ModuleCard::ModuleCard(const QString& title, const QString& description, QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    // Its background comes from the style sheet; ask for it outright rather than rely on the frame default.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("ModuleCard { background-color: #1e1e2e; border: 1px solid #313244; "
                                 "border-radius: 8px; }\n"
                                 "ModuleCard:hover { border: 1px solid #89b4fa; }"));
    setFixedSize(250, 150);

    auto* layout = new QVBoxLayout(this);
    auto* title_label = new QLabel(title);
    title_label->setObjectName(QStringLiteral("title_label"));
    title_label->setStyleSheet(QStringLiteral(
        "color: #cdd6f4; font-size: 16px; font-weight: bold; border: none; background: transparent;"));
    layout->addWidget(title_label);

    auto* description_label = new QLabel(description);
    description_label->setObjectName(QStringLiteral("description_label"));
    description_label->setStyleSheet(
        QStringLiteral("color: #a6adc8; font-size: 12px; border: none; background: transparent;"));
    description_label->setWordWrap(true);
    description_label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(description_label);
    layout->addStretch();
}
