#pragma once

#include "app/modules/pagethrum/web_check_record.h"

#include <QFrame>
#include <QMap>
#include <QString>
#include <QStringList>

class QLabel;

namespace orvane {

// All 17 details of the selected web check, one line per field, on the right of the web check page.
class PagethrumDetailsPanel final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagethrumDetailsPanel)
public:
    // The field names in the order they are shown.
    static const QStringList FIELDS;

    explicit PagethrumDetailsPanel(QWidget* parent = nullptr);

    void show_record(const WebCheckRecord& record);
    // Every value back to the dash placeholder in the plain value look.
    void clear();

    // Each field name's value label.
    QMap<QString, QLabel*> detail_labels;
};

// The response time as tables and the panel show it: a number gets " ms", the other values stay as they are.
QString display_response_time(const QString& response_time);

} // namespace orvane
