#include "app/modules/weftline/dependencies.h"
#include "tests/support/cli_run.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"

#include <gtest/gtest.h>

#include <set>

namespace orvane {
namespace {

// Every run here reads this machine's own tables and an inventory of loopback devices only, so nothing is traced.
class MapCommandTest : public ::testing::Test {
protected:
    test::TempInventory inventory_;
};

TEST_F(MapCommandTest, RefusesBadArgumentsWithTheUsage)
{
    const std::vector<std::vector<std::string>> bad = {{"--format"}, {"--format", "xml"}, {"--format", "json", "x"},
                                                       {"json"}};
    for (const auto& args : bad) {
        const test::CliRun run = test::run_cli("map", args);
        EXPECT_EQ(run.code, cli::EXIT_USAGE);
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(run.err, "usage: orvane-cli map [--format json|dot]\n");
    }
}

TEST_F(MapCommandTest, PrintsOneJsonObjectOfNodesAndEdgesWithTheUsersParents)
{
    const qint64 hub = test::seed_device([](Device& d) {
        d.ip_address = QStringLiteral("127.0.0.5");
        d.name = QStringLiteral("hub");
    });
    const qint64 lamp = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("127.0.0.6"); });
    ASSERT_EQ(test::run_cli("map", {}).code, cli::EXIT_OK); // draws the devices
    {
        Session session = SessionLocal();
        set_parent(session, lamp, hub);
    }
    const test::CliRun run = test::run_cli("map", {"--format", "json"});
    ASSERT_EQ(run.code, cli::EXIT_OK) << run.err;
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 1u);
    const nlohmann::json& map = lines.front();
    ASSERT_TRUE(map["nodes"].is_array());
    EXPECT_EQ(map["nodes"][0]["id"], "this-machine");
    EXPECT_EQ(map["nodes"][0]["kind"], "this-machine");
    std::set<std::string> ids;
    for (const auto& node : map["nodes"]) {
        EXPECT_EQ(node.size(), 4u) << node.dump();
        EXPECT_TRUE(node["ips"].is_array());
        EXPECT_TRUE(std::set<std::string>({"this-machine", "router", "switch", "host", "placeholder"}).contains(node["kind"]));
        EXPECT_TRUE(ids.insert(node["id"]).second) << "each node once: " << node.dump();
    }
    bool user_edge = false;
    for (const auto& edge : map["edges"]) {
        EXPECT_TRUE(ids.contains(edge["from"]) && ids.contains(edge["to"])) << edge.dump();
        EXPECT_TRUE(std::set<std::string>({"same-link", "route", "snmp", "user"}).contains(edge["provenance"]));
        user_edge = user_edge || (edge["from"] == device_key(hub).toStdString() && edge["to"] == device_key(lamp).toStdString()
                                  && edge["provenance"] == "user");
    }
    EXPECT_TRUE(user_edge) << run.out;
    EXPECT_EQ(map["edges"].size(), map["nodes"].size() - 1) << "a tree";
}

TEST_F(MapCommandTest, PrintsAGraphvizDigraph)
{
    const test::CliRun run = test::run_cli("map", {"--format", "dot"});
    ASSERT_EQ(run.code, cli::EXIT_OK) << run.err;
    EXPECT_EQ(run.out.rfind("digraph orvane_map {\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\"this-machine\" [label="), std::string::npos);
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n");
}

} // namespace
} // namespace orvane
