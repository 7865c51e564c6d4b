#include "app/gui/bulwarx/accept_dialog.h"

#include "app/gui/widgets/style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

AcceptRiskDialog::AcceptRiskDialog(int count, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("accept_risk_dialog"));
    setWindowTitle(QStringLiteral("Accept Risk"));
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(QString::fromLatin1(style::SURFACE)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* text = new QLabel(count == 1 ? QStringLiteral("Accept the risk of this finding? It stays listed, but no "
                                                        "longer counts against the device's grade.")
                                       : QStringLiteral("Accept the risk of %1 findings? They stay listed, but no "
                                                        "longer count against their devices' grades.")
                                             .arg(count));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromLatin1(style::PRIMARY_TEXT)));
    layout->addWidget(text);
    layout->addWidget(style::make_caption(QStringLiteral("Why (kept with the finding):")));
    note_input = new QLineEdit;
    note_input->setObjectName(QStringLiteral("note_input"));
    note_input->setPlaceholderText(QStringLiteral("e.g. lab only, not reachable from the internet"));
    note_input->setStyleSheet(style::input_field(style::InputWidget::line_edit, QStringLiteral("5px"), QStringLiteral("360px")));
    layout->addWidget(note_input);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = style::make_button(QStringLiteral("Cancel"), QStringLiteral("btn_cancel"),
                                      style::stop_button(QStringLiteral("6px 16px")));
    btn_accept = style::make_button(QStringLiteral("Accept Risk"), QStringLiteral("btn_accept_risk"),
                                    style::primary_button(QStringLiteral("6px 16px")));
    btn_accept->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(btn_accept);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_accept, &QPushButton::clicked, this, &QDialog::accept);
}

QString AcceptRiskDialog::note() const
{
    return note_input->text().trimmed();
}

} // namespace orvane
