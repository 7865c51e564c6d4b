#include "app/gui/widgets/message_box.h"

#include "app/gui/widgets/style.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace orvane {

namespace {

MessageBox::Handler& current_handler()
{
    static MessageBox::Handler handler;
    return handler;
}

MessageBox::Answer show(QWidget* parent, MessageBox::Kind kind, const QString& title, const QString& text,
                        const QString& action = {})
{
    if (const auto& handler = current_handler())
        return handler(parent, kind, title, text);

    const auto box = MessageBox::make_box(parent, kind, title, text);
    if (kind == MessageBox::Kind::confirmation && !action.isEmpty())
        box->button(QMessageBox::Yes)->setText(action);
    if (kind == MessageBox::Kind::closing) {
        QPushButton* keep = nullptr;
        if (!action.isEmpty()) {
            keep = box->addButton(action, QMessageBox::AcceptRole);
            box->setDefaultButton(keep);
        }
        QPushButton* close = box->addButton(QStringLiteral("Close"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box->addButton(QMessageBox::Cancel);
        box->setEscapeButton(cancel);
        if (keep == nullptr)
            box->setDefaultButton(cancel);
        box->exec();
        if (box->clickedButton() == keep && keep != nullptr)
            return MessageBox::Answer::ok;
        return box->clickedButton() == close ? MessageBox::Answer::discard : MessageBox::Answer::stay;
    }
    const int chosen = box->exec();
    if (kind == MessageBox::Kind::confirmation)
        return chosen == QMessageBox::Yes ? MessageBox::Answer::ok : MessageBox::Answer::stay;
    if (kind != MessageBox::Kind::question)
        return MessageBox::Answer::ok;
    if (chosen == QMessageBox::Save)
        return MessageBox::Answer::save;
    if (chosen == QMessageBox::Discard)
        return MessageBox::Answer::discard;
    return MessageBox::Answer::stay;
}

} // namespace

void MessageBox::information(QWidget* parent, const QString& title, const QString& text)
{
    show(parent, Kind::information, title, text);
}

void MessageBox::warning(QWidget* parent, const QString& title, const QString& text)
{
    show(parent, Kind::warning, title, text);
}

MessageBox::Answer MessageBox::ask_unsaved_edits(QWidget* parent, const QString& title, const QString& text)
{
    return show(parent, Kind::question, title, text);
}

bool MessageBox::confirm(QWidget* parent, const QString& title, const QString& text, const QString& action)
{
    return show(parent, Kind::confirmation, title, text, action) == Answer::ok;
}

MessageBox::Answer MessageBox::ask_before_closing(QWidget* parent, const QString& title, const QString& text,
                                                  const QString& keep_running)
{
    return show(parent, Kind::closing, title, text, keep_running);
}

std::unique_ptr<QMessageBox> MessageBox::make_box(QWidget* parent, Kind kind, const QString& title,
                                                  const QString& text)
{
    const QMessageBox::Icon icon = kind == Kind::warning                                     ? QMessageBox::Warning
        : kind == Kind::question || kind == Kind::confirmation || kind == Kind::closing ? QMessageBox::Question
                                                                                        : QMessageBox::Information;
    auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::NoButton, parent);
    // Texts come from the network and from files: never read as markup.
    box->setTextFormat(Qt::PlainText);
    // The box would inherit the window's background but no text colour, so it carries the whole look itself.
    box->setStyleSheet(style::message_box());
    if (kind == Kind::question) {
        box->setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Save);
        box->setEscapeButton(QMessageBox::Cancel);
    } else if (kind == Kind::confirmation) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Cancel);
        box->setEscapeButton(QMessageBox::Cancel);
    } else if (kind != Kind::closing) { // the closing question's buttons depend on what it offers
        box->setStandardButtons(QMessageBox::Ok);
    }
    return box;
}

MessageBox::Handler MessageBox::set_handler(Handler handler)
{
    return std::exchange(current_handler(), std::move(handler));
}

} // namespace orvane
