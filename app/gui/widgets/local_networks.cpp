#include "app/gui/widgets/local_networks.h"

#include "app/gui/widgets/style.h"
#include "app/modules/echolark/network.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkInterface>

#include <map>

namespace orvane {

namespace {

// Shows the machine's own networks as choices when the empty subnet field is clicked or Down is pressed in it
// (not on focus alone: a popup would take the window's activation away as it opens).
class SuggestWhenEmpty final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* field = static_cast<QLineEdit*>(watched);
        const bool asked = event->type() == QEvent::MouseButtonRelease ||
                           (event->type() == QEvent::KeyPress &&
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down);
        if (asked && field->text().isEmpty() && field->completer() != nullptr)
            field->completer()->complete();
        return false;
    }
};

// The open list of suggestions never stands between the user and the field: typing (or deleting) closes it and
// goes into the field, Escape closes it, and Enter with no suggestion chosen closes it and starts the sweep with
// the typed text, as Enter in the field does.
class SuggestionKeys final : public QObject {
public:
    SuggestionKeys(QLineEdit* field, QAbstractItemView* popup) : QObject(popup), field_(field), popup_(popup) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            popup_->hide();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (popup_->selectionModel()->hasSelection())
                return false; // a suggestion was chosen: the completer puts it into the field
            popup_->hide();
            Q_EMIT field_->returnPressed();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return false;
        default:
            if (key->text().isEmpty() && key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Delete)
                return false;
            QCoreApplication::sendEvent(field_, event);
            // The field's edit asks the completer for its list again: closed after the key, it stays closed.
            popup_->hide();
            return true;
        }
    }

private:
    QLineEdit* field_;
    QAbstractItemView* popup_;
};

} // namespace

QStringList ipv4_networks(const QList<QNetworkAddressEntry>& entries)
{
    std::map<std::pair<quint32, int>, QString> networks; // ordered by address, then prefix
    for (const QNetworkAddressEntry& entry : entries) {
        const QHostAddress ip = entry.ip();
        if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
            continue;
        const int prefix = entry.prefixLength();
        if (prefix < 0 || prefix > 32)
            continue;
        const QString text = address_text(ip.toIPv4Address()) + QLatin1Char('/') + QString::number(prefix);
        // Networks too large to sweep are not offered; the parse also clears the host bits.
        const NetworkParse parsed = parse_network(text);
        if (parsed.status != NetworkParseStatus::ok)
            continue;
        networks.emplace(std::pair{parsed.network.network, prefix},
                         address_text(parsed.network.network) + QLatin1Char('/') + QString::number(prefix));
    }
    QStringList list;
    for (const auto& [key, text] : networks)
        list << text;
    return list;
}

QStringList local_ipv4_networks()
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            entries << interface.addressEntries();
    }
    return ipv4_networks(entries);
}

void offer_networks(QLineEdit* field, const QStringList& networks)
{
    if (networks.isEmpty())
        return;
    auto* completer = new QCompleter(networks, field);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    field->setCompleter(completer);
    field->installEventFilter(new SuggestWhenEmpty(field));
    QAbstractItemView* popup = completer->popup();
    popup->setObjectName(QStringLiteral("subnet_suggestions"));
    popup->setStyleSheet(style::suggestion_list());
    popup->installEventFilter(new SuggestionKeys(field, popup));
}

} // namespace orvane
