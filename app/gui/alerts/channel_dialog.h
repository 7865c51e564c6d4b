#pragma once

#include "app/modules/alerts/channel.h"

#include <QDialog>

#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

class ChannelStore;

// Adds an alert channel or edits one: the fields its kind needs, its secrets in password fields. An edit never
// shows a stored secret: its field reads "(saved)" and the secret stays unless a new one is typed. Save stores the
// channel and closes; input that cannot be stored keeps the dialog open with the reason and stores nothing.
class ChannelDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChannelDialog)
public:
    // Without `existing`, a new ntfy channel.
    ChannelDialog(ChannelStore& store, const std::optional<Channel>& existing, QWidget* parent = nullptr);

    // What was stored, with its id; set once Save succeeded.
    const std::optional<Channel>& saved() const { return saved_; }

    QComboBox* kind_combo = nullptr;
    QLineEdit* name_input = nullptr;
    QLineEdit* url_input = nullptr;
    QLineEdit* token_input = nullptr;
    std::map<QString, QLineEdit*> option_inputs; // by option name: topic, room, chat, from, to, user
    std::map<QString, QCheckBox*> event_checks;  // by event kind
    QPushButton* btn_save = nullptr;
    QPushButton* btn_cancel = nullptr;

public Q_SLOTS:
    void save();

private:
    ChannelKind kind() const;
    void on_kind_changed();
    // The user's message for a field the kind needs and the form lacks; empty when none is missing.
    QString missing_field() const;

    ChannelStore& store_;
    std::optional<Channel> existing_;
    bool token_saved_ = false;
    QFormLayout* form_ = nullptr;
    QLabel* url_caption_ = nullptr;
    QLabel* token_caption_ = nullptr;
    std::optional<Channel> saved_;
};

} // namespace orvane
