#include "app/gui/shell/remembered_inputs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QWidget>

namespace orvane {

namespace {

// In the order they are restored.
constexpr const char* FIELDS[] = {"subnet_input", "ip_input", "preset_combo", "ports_input", "url_input",
                                  "tcp_probe_check"};

QString key(const char* field)
{
    return QStringLiteral("inputs/") + QLatin1String(field);
}

} // namespace

void save_inputs(QSettings& settings, const QWidget& root)
{
    for (const char* field : FIELDS) {
        if (const auto* line = root.findChild<QLineEdit*>(QLatin1String(field)))
            settings.setValue(key(field), line->text());
        else if (const auto* combo = root.findChild<QComboBox*>(QLatin1String(field)))
            settings.setValue(key(field), combo->currentText());
        else if (const auto* check = root.findChild<QCheckBox*>(QLatin1String(field)))
            settings.setValue(key(field), check->isChecked());
    }
}

void restore_inputs(const QSettings& settings, QWidget& root)
{
    for (const char* field : FIELDS) {
        const QVariant value = settings.value(key(field));
        if (!value.isValid())
            continue;
        const QString text = value.toString();
        if (auto* line = root.findChild<QLineEdit*>(QLatin1String(field))) {
            line->setText(text);
        } else if (auto* combo = root.findChild<QComboBox*>(QLatin1String(field))) {
            if (combo->isEditable())
                combo->setEditText(text);
            else if (const int index = combo->findText(text); index >= 0)
                combo->setCurrentIndex(index);
        } else if (auto* check = root.findChild<QCheckBox*>(QLatin1String(field))) {
            check->setChecked(value.toBool());
        }
    }
}

} // namespace orvane
