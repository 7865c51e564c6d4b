#include "app/gui/shell/module_card.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

ModuleCard::ModuleCard(const QString& title, const QString& description, bool opens_page, QWidget* parent)
    : QFrame(parent), opens_page_(opens_page)
{
    setFrameShape(QFrame::StyledPanel);
    // Its background comes from the style sheet; ask for it outright rather than rely on the frame default.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("ModuleCard { background-color: #1e1e2e; border: 1px solid #313244; "
                                 "border-radius: 8px; }\n"
                                 "ModuleCard:hover { border: 1px solid #89b4fa; }\n"
                                 "ModuleCard:focus { border: 1px solid #89b4fa; }"));
    // Four to a row in the room the smallest window leaves, wider where there is more; as tall as the texts need.
    setMinimumSize(MINIMUM_WIDTH, MINIMUM_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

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

    live_label_ = new QLabel;
    live_label_->setObjectName(QStringLiteral("live_label"));
    live_label_->setStyleSheet(
        QStringLiteral("color: #cdd6f4; font-size: 12px; border: none; background: transparent;"));
    live_label_->setWordWrap(true);
    live_label_->setTextFormat(Qt::RichText);
    live_label_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    live_label_->hide();
    connect(live_label_, &QLabel::linkActivated, this, &ModuleCard::link_activated);
    layout->addWidget(live_label_);

    if (opens_page_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(QStringLiteral("Open %1").arg(title));
    }
}

void ModuleCard::set_live_text(const QString& html)
{
    live_label_->setText(html);
    live_label_->setVisible(!html.isEmpty());
}

void ModuleCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (opens_page_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void ModuleCard::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (opens_page_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}
