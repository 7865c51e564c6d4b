#include "app/gui/message_box.h"

#include <QMessageBox>

#include <utility>

namespace orvane {

namespace {

MessageBox::Handler& current_handler()
{
    static MessageBox::Handler handler;
    return handler;
}

void show(QWidget* parent, MessageBox::Kind kind, const QString& title, const QString& text)
{
    if (const auto& handler = current_handler()) {
        handler(parent, kind, title, text);
        return;
    }
    if (kind == MessageBox::Kind::warning)
        QMessageBox::warning(parent, title, text);
    else
        QMessageBox::information(parent, title, text);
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

MessageBox::Handler MessageBox::set_handler(Handler handler)
{
    return std::exchange(current_handler(), std::move(handler));
}

} // namespace orvane
