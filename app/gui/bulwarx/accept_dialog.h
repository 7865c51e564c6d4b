#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace orvane {

// Asks for the note that goes with accepting the risk of findings ("Lab only, no route from the internet").
class AcceptRiskDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AcceptRiskDialog)
public:
    AcceptRiskDialog(int count, QWidget* parent = nullptr);

    QString note() const;

    QLineEdit* note_input = nullptr;
    QPushButton* btn_accept = nullptr;
};

} // namespace orvane
