#include "app/gui/alerts/channel_chooser.h"

#include "app/core/logger.h"
#include "app/gui/widgets/style.h"
#include "app/modules/alerts/channel_store.h"
#include "app/modules/alerts/secret_store.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace orvane {

ChannelChooser::ChannelChooser(const std::optional<AlertOwner>& owner, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("channel_chooser"));
    std::vector<Channel> channels;
    std::vector<qint64> routes;
    try {
        const auto secrets = system_secret_store();
        channels = ChannelStore(engine(), *secrets).channels();
        if (owner)
            routes = routes_of(engine(), *owner);
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the alert channels: {}", e.what());
    }
    std::erase_if(channels, [](const Channel& channel) { return channel.kind == ChannelKind::desktop; });
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    int slot = 0;
    for (const Channel& channel : channels) {
        QCheckBox* check = style::make_check_box(channel.name, ("channel_" + std::to_string(channel.id)).c_str());
        check->setChecked(std::find(routes.begin(), routes.end(), channel.id) != routes.end());
        checks[channel.id] = check;
        layout->addWidget(check, slot / 3, slot % 3);
        ++slot;
    }
    auto* hint = new QLabel(QStringLiteral("None checked: every channel."));
    hint->setStyleSheet(style::caption());
    layout->addWidget(hint, (slot + 2) / 3, 0, 1, 3);
    setVisible(has_channels());
}

std::vector<qint64> ChannelChooser::chosen() const
{
    std::vector<qint64> ids;
    for (const auto& [id, check] : checks) {
        if (check->isChecked())
            ids.push_back(id);
    }
    return ids;
}

void ChannelChooser::save(AlertOwner owner) const
{
    if (has_channels())
        set_routes(engine(), owner, chosen());
}

} // namespace orvane
