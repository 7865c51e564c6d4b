#include "app/modules/weftline/map_export.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace orvane {
namespace {

MapGraph sample()
{
    MapGraph graph;
    MapNode root{THIS_MACHINE_KEY, NodeKind::this_machine, "desk \"main\"", {"10.1.0.2"}, std::nullopt, "", false};
    MapNode router{"device:4", NodeKind::router, "core\\router\nrack 2", {"10.1.0.1", "10.2.0.1"}, 4, "", false};
    MapNode hub{"placeholder:9", NodeKind::placeholder, "Lounge switch", {}, std::nullopt, "", false};
    graph.nodes = {root, router, hub};
    graph.edges = {{THIS_MACHINE_KEY, "device:4", Provenance::same_link}, {"device:4", "placeholder:9", Provenance::user}};
    return graph;
}

TEST(MapExportTest, JsonHasTheNodesAndEdgesWithTheirFixedKeys)
{
    const nlohmann::json json = map_json(sample());
    EXPECT_EQ(json, nlohmann::json::parse(R"({
        "nodes": [
            {"id": "this-machine", "label": "desk \"main\"", "kind": "this-machine", "ips": ["10.1.0.2"]},
            {"id": "device:4", "label": "core\\router\nrack 2", "kind": "router", "ips": ["10.1.0.1", "10.2.0.1"]},
            {"id": "placeholder:9", "label": "Lounge switch", "kind": "placeholder", "ips": []}
        ],
        "edges": [
            {"from": "this-machine", "to": "device:4", "provenance": "same-link"},
            {"from": "device:4", "to": "placeholder:9", "provenance": "user"}
        ]})"));
}

TEST(MapExportTest, DotOutputRendersWithGraphvizWhateverTheLabelsHold)
{
    const std::string dot = map_dot(sample());
    EXPECT_NE(dot.find("\"device:4\" [label=\"core\\\\router\\nrack 2\\n10.1.0.1, 10.2.0.1\", shape=diamond];"),
              std::string::npos)
        << dot;
    EXPECT_NE(dot.find("\"device:4\" -> \"placeholder:9\" [label=\"user\", style=dashed];"), std::string::npos) << dot;
    const QString graphviz = QStandardPaths::findExecutable(QStringLiteral("dot"));
    if (graphviz.isEmpty())
        GTEST_SKIP() << "Graphviz is not installed";
    QProcess render;
    render.start(graphviz, {"-Tsvg"});
    ASSERT_TRUE(render.waitForStarted());
    render.write(QByteArray::fromStdString(dot));
    render.closeWriteChannel();
    ASSERT_TRUE(render.waitForFinished(20'000));
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QByteArray svg = render.readAllStandardOutput();
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
    EXPECT_TRUE(svg.contains("Lounge switch"));
}

} // namespace
} // namespace orvane
