#pragma once

#include "app/core/database.h"
#include "app/modules/alerts/channel.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

namespace orvane {

class SecretStore;

// A channel that cannot be stored as asked; the text is meant for the user and never holds a secret.
class ChannelError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The channels of the inventory database (table alert_channels), their secrets kept apart in a secret store under
// "channel-ID". A channel is stored only when its secrets are too, and its secrets go with it.
class ChannelStore final {
public:
    ChannelStore(Engine engine, SecretStore& secrets);

    // Checks and stores a channel as entered (see prepare_channel) and returns it as stored, with its id.
    // Throws ChannelError when it is invalid or its secrets cannot be kept.
    Channel add(Channel channel, ChannelSecrets secrets);
    // Replaces channel.id's settings. An empty token keeps the stored one; for a kind with a secret URL, the URL
    // as shown keeps the stored one. Throws ChannelError when invalid or gone.
    Channel update(Channel channel, ChannelSecrets secrets);
    // False when there was none.
    bool remove(qint64 id);
    std::optional<Channel> channel(qint64 id);
    std::vector<Channel> channels();
    // Throws ChannelError when the secret store cannot be read.
    ChannelSecrets secrets(qint64 id);

private:
    Engine engine_;
    SecretStore& secrets_;
};

// The channel as orvane-cli prints it: id, kind, name, url (as shown), options and events; never a secret.
nlohmann::ordered_json channel_json(const Channel& channel);

const Table& channels_table();

} // namespace orvane
