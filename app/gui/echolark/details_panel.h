#pragma once

#include "app/modules/echolark/host_record.h"

#include <QFrame>
#include <QMap>
#include <QString>

class QLabel;

namespace orvane {

// Everything known about the selected host, one captioned line per field.
class EcholarkDetailsPanel final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EcholarkDetailsPanel)
public:
    // The captions in the order they are shown.
    static const QStringList CAPTIONS;

    explicit EcholarkDetailsPanel(QWidget* parent = nullptr);

    void update_details_panel(const HostRecord& record);
    void clear_details_panel();

    // Each caption's label.
    QMap<QString, QLabel*> details_labels;

private:
    void set_value(const QString& caption, const QString& value);
};

} // namespace orvane
