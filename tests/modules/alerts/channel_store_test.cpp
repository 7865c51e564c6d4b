#include "app/modules/alerts/channel_store.h"

#include "app/modules/alerts/secret_store.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace orvane {
namespace {

constexpr const char* TOKEN = "tk_never_shown_7f3a";

std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ChannelStoreTest : public ::testing::Test {
protected:
    test::TempInventory inventory;
    std::filesystem::path secret_file = inventory.db_path().parent_path() / "orvane-secrets.json";
    std::unique_ptr<SecretStore> secrets = system_secret_store();
    ChannelStore store{engine(), *secrets};

    static Channel ntfy_channel()
    {
        Channel channel;
        channel.kind = ChannelKind::ntfy;
        channel.url = QStringLiteral("https://ntfy.example.net");
        channel.options[QStringLiteral("topic")] = QStringLiteral("lab");
        return channel;
    }
};

TEST_F(ChannelStoreTest, SecretsGoToAFileOnlyTheOwnerReadsAndNeverIntoTheDatabase)
{
    ASSERT_EQ(secrets->where(), QString::fromStdString(secret_file.string()));
    Channel slack;
    slack.kind = ChannelKind::slack;
    slack.url = QStringLiteral("https://hooks.slack.com/services/T0/B0/hook_secret_9c1d");
    const Channel stored_slack = store.add(slack, {});
    const Channel stored = store.add(ntfy_channel(), {{SECRET_TOKEN, QString::fromLatin1(TOKEN)}});
    EXPECT_GT(stored.id, stored_slack.id);

    struct stat status {};
    ASSERT_EQ(::stat(secret_file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    for (const auto& path : {inventory.db_path(), std::filesystem::path(inventory.db_path().string() + "-wal")}) {
        const std::string bytes = file_text(path);
        EXPECT_EQ(bytes.find(TOKEN), std::string::npos) << path;
        EXPECT_EQ(bytes.find("hook_secret_9c1d"), std::string::npos) << path;
    }
    EXPECT_EQ(store.secrets(stored.id).at(SECRET_TOKEN), TOKEN);
    EXPECT_EQ(store.secrets(stored_slack.id).at(SECRET_URL), slack.url);

    const std::string printed = channel_json(*store.channel(stored_slack.id)).dump() +
                                channel_json(*store.channel(stored.id)).dump();
    EXPECT_EQ(printed.find(TOKEN), std::string::npos);
    EXPECT_EQ(printed.find("hook_secret"), std::string::npos);
    EXPECT_EQ(channel_json(*store.channel(stored.id)).dump(),
        R"({"id":)" + std::to_string(stored.id) +
            R"(,"kind":"ntfy","name":"https://ntfy.example.net","url":"https://ntfy.example.net","options":{"topic":"lab"},"events":[]})");

    ASSERT_TRUE(store.remove(stored.id));
    EXPECT_TRUE(store.secrets(stored.id).empty());
    EXPECT_FALSE(store.remove(stored.id));
    EXPECT_EQ(store.channels().size(), 1u);
}

TEST_F(ChannelStoreTest, AnEditKeepsTheSecretsTheUserDidNotRetype)
{
    const Channel stored = store.add(ntfy_channel(), {{SECRET_TOKEN, QString::fromLatin1(TOKEN)}});
    Channel edited = stored;
    edited.name = QStringLiteral("phone");
    edited.events = {QStringLiteral("down")};
    store.update(edited, {});
    EXPECT_EQ(store.channel(stored.id)->name, "phone");
    EXPECT_EQ(store.channel(stored.id)->events, QStringList{QStringLiteral("down")});
    EXPECT_EQ(store.secrets(stored.id).at(SECRET_TOKEN), TOKEN);

    Channel webhook;
    webhook.kind = ChannelKind::webhook;
    webhook.url = QStringLiteral("https://hooks.lab.example/in/abc?key=1");
    const Channel hook = store.add(webhook, {});
    Channel renamed = hook; // its url is the shown form
    renamed.name = QStringLiteral("automation");
    store.update(renamed, {});
    EXPECT_EQ(store.secrets(hook.id).at(SECRET_URL), "https://hooks.lab.example/in/abc?key=1");

    Channel gone = stored;
    gone.id = 999;
    EXPECT_THROW(store.update(gone, {}), ChannelError);
}

TEST_F(ChannelStoreTest, AChannelWhoseSecretsCannotBeKeptIsNotStored)
{
    std::filesystem::create_directory(secret_file); // a folder where the file should be
    Channel channel = ntfy_channel();
    try {
        store.add(channel, {{SECRET_TOKEN, QString::fromLatin1(TOKEN)}});
        FAIL() << "stored without its secrets";
    } catch (const ChannelError& e) {
        EXPECT_EQ(std::string(e.what()).find(TOKEN), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("not stored"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(store.channels().empty());
}

TEST_F(ChannelStoreTest, ASecretFileOthersCouldReadIsClosedAgainBeforeUse)
{
    FileSecretStore file(secret_file);
    file.write(QStringLiteral("k"), QStringLiteral("v"));
    ::chmod(secret_file.c_str(), 0644);
    EXPECT_EQ(file.read(QStringLiteral("k")), QStringLiteral("v"));
    struct stat status {};
    ASSERT_EQ(::stat(secret_file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    file.remove(QStringLiteral("k"));
    EXPECT_FALSE(file.read(QStringLiteral("k")));

    std::ofstream(secret_file) << "not json";
    EXPECT_THROW(file.read(QStringLiteral("k")), SecretStoreError);
}

} // namespace
} // namespace orvane
