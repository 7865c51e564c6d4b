#include "app/gui/shell/settings_page.h"

#include "app/core/version.h"
#include "app/gui/widgets/style.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace orvane {

namespace {

QLabel* add_label(QVBoxLayout* layout, const QString& name, const QString& text, const QString& look)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setStyleSheet(look);
    layout->addWidget(label);
    return label;
}

// A notice: a band with a coloured left edge, a title in that colour and one line of text.
QFrame* make_notice(const QString& name, const char* colour, const QString& title, const QString& text)
{
    auto* frame = new QFrame;
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame { background-color: #313244; border-left: 4px solid %1; "
                                        "border-radius: 4px; }")
                             .arg(QString::fromLatin1(colour)));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(15, 15, 15, 15);
    add_label(layout, name + QStringLiteral("_title"), title,
              QStringLiteral("color: %1; font-size: 16px; font-weight: bold; border: none;")
                  .arg(QString::fromLatin1(colour)));
    add_label(layout, name + QStringLiteral("_text"), text,
              QStringLiteral("color: #cdd6f4; font-size: 14px; border: none;"));
    return frame;
}

} // namespace

SettingsPage::SettingsPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN);
    layout->setSpacing(style::PAGE_SPACING);
    style::add_page_header(layout, QStringLiteral("Settings / About"));

    auto* about = new QFrame;
    about->setObjectName(QStringLiteral("about_frame"));
    about->setStyleSheet(
        QStringLiteral("QFrame { background-color: #1e1e2e; border: 1px solid #313244; border-radius: 8px; }"));
    auto* about_layout = new QVBoxLayout(about);
    about_layout->setContentsMargins(20, 20, 20, 20);
    about_layout->setSpacing(10);
    add_label(about_layout, QStringLiteral("version_label"), QStringLiteral("Orvane ") + QString::fromLatin1(VERSION),
              QStringLiteral("color: #89b4fa; font-size: 20px; font-weight: bold; border: none;"));
    add_label(about_layout, QStringLiteral("maker_label"), QStringLiteral("Built by Kestrome"),
              QStringLiteral("color: #a6adc8; font-size: 14px; border: none;"));
    add_label(about_layout, QStringLiteral("author_label"), QStringLiteral("Created by Brannock"),
              QStringLiteral("color: #a6adc8; font-size: 14px; border: none;"));
    add_label(about_layout, QStringLiteral("platform_label"), QStringLiteral("Local-first network visibility platform"),
              QStringLiteral("color: #cdd6f4; font-size: 14px; border: none; margin-top: 10px;"));
    layout->addWidget(about);

    layout->addWidget(make_notice(QStringLiteral("safety_notice"), style::RED,
                                  style::WARNING_SIGN + QStringLiteral(" Safety Notice"),
                                  QStringLiteral("Only scan systems you own or have permission to test.")));
    layout->addWidget(make_notice(QStringLiteral("privacy_notice"), style::GREEN,
                                  QStringLiteral("\U0001F512 Privacy Notice"),
                                  QStringLiteral("Orvane stores data locally and does not send telemetry.")));
    layout->addStretch(1);
}

} // namespace orvane
