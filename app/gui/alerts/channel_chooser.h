#pragma once

#include "app/modules/alerts/alert_routes.h"

#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QCheckBox;

namespace orvane {

// The alert channels a monitor's or a watch's alerts go to, one check box each; none checked: every channel.
// Shows nothing where no channel is set up.
class ChannelChooser final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChannelChooser)
public:
    // Checks what owner chose (nothing for a new one).
    explicit ChannelChooser(const std::optional<AlertOwner>& owner, QWidget* parent = nullptr);

    bool has_channels() const { return !checks.empty(); }
    std::vector<qint64> chosen() const;
    // Stores the choice as owner's routes. Throws std::exception with the reason.
    void save(AlertOwner owner) const;

    std::map<qint64, QCheckBox*> checks; // by channel id
};

} // namespace orvane
