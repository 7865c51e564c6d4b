#pragma once

#include "app/modules/alerts/channel.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class QThread;

namespace orvane {

class ChannelStore;
class SecretStore;

// Where alerts go besides the desktop: the alert channels (add, edit, remove, "Send Test") and the delivery log,
// newest first. A test is sent off the GUI thread through the same delivery as the alerts, and its outcome shown.
class NotificationsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationsDialog)
public:
    explicit NotificationsDialog(QWidget* parent = nullptr);
    // Waits for a test under way (each ends within the delivery's time limit).
    ~NotificationsDialog() override;

    static constexpr int LOG_ROWS = 200;

    QTableWidget* channel_table = nullptr;
    QPushButton* btn_add_channel = nullptr;
    QPushButton* btn_edit_channel = nullptr;
    QPushButton* btn_remove_channel = nullptr;
    QPushButton* btn_test_channel = nullptr;
    QLabel* test_label = nullptr;
    QTableWidget* log_table = nullptr;
    QPushButton* btn_close = nullptr;

public Q_SLOTS:
    void refresh();
    void add_channel();
    void edit_channel();
    void remove_channel();
    void send_test();

Q_SIGNALS:
    // A test's outcome is shown.
    void test_finished(bool delivered);

private:
    const Channel* selected() const;
    void update_buttons();
    void show_test_outcome(bool delivered, const QString& outcome);

    std::unique_ptr<SecretStore> secrets_;
    std::unique_ptr<ChannelStore> store_;
    std::vector<Channel> channels_; // as the table shows them, by row
    QThread* test_thread_ = nullptr;
};

} // namespace orvane
