// The map at 500 nodes: the tree layout alone (and Graphviz's dot laying out the same tree, as a peer), the first
// draw of the page's scene in a 1600 x 1000 view (items made, laid out and painted once), and the frames of panning
// and zooming it (one frame of the viewport each, painted offscreen).
//
// Measured on the 2-core shared development machine (Release, medians of 5 repetitions, while other builds ran),
// 2026-12-16: layout 0.07 ms, Graphviz dot 158 ms (process start included); first draw 14.3 ms; a frame of panning
// 0.84 ms, of zooming 2.36 ms (targets: layout under 1 s, pan and zoom without stutter: met).
#include "app/core/logger.h"
#include "app/gui/weftline/map_scene.h"
#include "app/gui/weftline/map_view.h"
#include "app/modules/weftline/map_export.h"
#include "app/modules/weftline/map_layout.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

namespace {

using namespace orvane;

// One frame of the view, painted whole. An offscreen window is never exposed, so repaint() would paint nothing:
// the viewport renders into an image of its size instead, through the same paint events.
void paint_frame(MapView& view)
{
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
}

// This machine, its gateway, four routers with three switches each, and hosts spread over the switches.
StoredMap network(int size)
{
    StoredMap map;
    const auto add = [&](const QString& key, NodeKind kind, const QString& parent, int number) {
        StoredNode node;
        node.node.key = key;
        node.node.kind = kind;
        node.node.label = QStringLiteral("%1-%2").arg(node_kind_text(kind)).arg(number);
        node.node.ips = {QStringLiteral("10.%1.%2.%3").arg(number / 65536 % 256).arg(number / 256 % 256).arg(number % 256)};
        node.parent_key = parent;
        map.nodes.push_back(node);
    };
    add(THIS_MACHINE_KEY, NodeKind::this_machine, {}, 0);
    add(QStringLiteral("gw"), NodeKind::router, THIS_MACHINE_KEY, 1);
    QStringList switches;
    for (int r = 0; r < 4; ++r) {
        const QString router = QStringLiteral("r%1").arg(r);
        add(router, NodeKind::router, QStringLiteral("gw"), 2 + r);
        for (int s = 0; s < 3; ++s) {
            switches << QStringLiteral("s%1-%2").arg(r).arg(s);
            add(switches.back(), NodeKind::switch_node, router, 10 + r * 3 + s);
        }
    }
    for (int h = 0; static_cast<int>(map.nodes.size()) < size; ++h)
        add(QStringLiteral("h%1").arg(h), NodeKind::host, switches[h % switches.size()], 100 + h);
    return map;
}

std::vector<std::pair<QString, QString>> tree_of(const StoredMap& map)
{
    std::vector<std::pair<QString, QString>> tree;
    for (const StoredNode& node : map.nodes)
        tree.emplace_back(node.node.key, node.parent_key);
    return tree;
}

void BM_Layout500(benchmark::State& state)
{
    const auto tree = tree_of(network(500));
    for (auto _ : state)
        benchmark::DoNotOptimize(TreeLayout::place(tree));
}
BENCHMARK(BM_Layout500)->Unit(benchmark::kMillisecond);

// The peer: `dot -Tplain` laying out the same 500-node tree, process start included.
void BM_GraphvizDot500(benchmark::State& state)
{
    const QString dot = QStandardPaths::findExecutable(QStringLiteral("dot"));
    if (dot.isEmpty()) {
        state.SkipWithError("Graphviz dot is not installed");
        return;
    }
    const StoredMap map = network(500);
    MapGraph graph;
    for (const StoredNode& node : map.nodes) {
        graph.nodes.push_back(node.node);
        if (!node.parent_key.isEmpty())
            graph.edges.push_back({node.parent_key, node.node.key, Provenance::same_link});
    }
    const QByteArray input = QByteArray::fromStdString(map_dot(graph));
    for (auto _ : state) {
        QProcess process;
        process.start(dot, {QStringLiteral("-Tplain")});
        process.waitForStarted();
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(60'000);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}
BENCHMARK(BM_GraphvizDot500)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstDraw500(benchmark::State& state)
{
    const StoredMap map = network(500);
    for (auto _ : state) {
        MapScene scene;
        MapView view(&scene);
        view.resize(1600, 1000);
        scene.show_map(map, {}, {});
        view.show();
        view.fit_all();
        paint_frame(view);
        benchmark::DoNotOptimize(scene.node_items().size());
    }
}
BENCHMARK(BM_FirstDraw500)->Unit(benchmark::kMillisecond);

// One frame of panning or zooming at 100 %, over the whole map: a scroll or a zoom step, then the repaint.
void BM_PanZoomFrame500(benchmark::State& state)
{
    const StoredMap map = network(500);
    MapScene scene;
    MapView view(&scene);
    view.resize(1600, 1000);
    scene.show_map(map, {}, {});
    view.show();
    view.setTransform(QTransform());
    paint_frame(view); // item caches filled
    int frame = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            QScrollBar* bar = view.horizontalScrollBar();
            bar->setValue(frame % 200 < 100 ? bar->value() + 40 : bar->value() - 40);
        } else {
            view.zoom_by(frame % 40 < 20 ? 1.05 : 1 / 1.05);
        }
        ++frame;
        paint_frame(view);
    }
}
BENCHMARK(BM_PanZoomFrame500)->Arg(0)->Arg(1)->ArgNames({"zoom"})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvane::logger().sinks().clear();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
