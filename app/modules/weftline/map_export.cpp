#include "app/modules/weftline/map_export.h"

namespace orvane {

namespace {

// A DOT string: quotes and backslashes escaped, line breaks as \n.
std::string quoted(const QString& text)
{
    std::string out = "\"";
    for (const char c : text.toStdString()) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r')
            continue;
        out += c;
    }
    return out + '"';
}

const char* dot_shape(NodeKind kind)
{
    switch (kind) {
    case NodeKind::this_machine:
        return "doublecircle";
    case NodeKind::router:
        return "diamond";
    case NodeKind::switch_node:
        return "box";
    case NodeKind::placeholder:
        return "box, style=dashed";
    case NodeKind::host:
        return "ellipse";
    }
    return "ellipse";
}

} // namespace

nlohmann::json map_json(const MapGraph& graph)
{
    nlohmann::json nodes = nlohmann::json::array();
    for (const MapNode& node : graph.nodes) {
        nlohmann::json ips = nlohmann::json::array();
        for (const QString& ip : node.ips)
            ips.push_back(ip.toStdString());
        nodes.push_back({{"id", node.key.toStdString()},
                         {"label", node.label.toStdString()},
                         {"kind", node_kind_text(node.kind).toStdString()},
                         {"ips", ips}});
    }
    nlohmann::json edges = nlohmann::json::array();
    for (const MapEdge& edge : graph.edges) {
        edges.push_back({{"from", edge.from.toStdString()},
                         {"to", edge.to.toStdString()},
                         {"provenance", provenance_text(edge.provenance).toStdString()}});
    }
    return {{"nodes", nodes}, {"edges", edges}};
}

std::string map_dot(const MapGraph& graph)
{
    std::string out = "digraph orvane_map {\n  rankdir=TB;\n  node [fontname=\"DejaVu Sans\"];\n";
    for (const MapNode& node : graph.nodes) {
        QString label = node.label;
        if (!node.ips.isEmpty() && !node.ips.contains(node.label))
            label += QLatin1Char('\n') + node.ips.join(QStringLiteral(", "));
        out += "  " + quoted(node.key) + " [label=" + quoted(label) + ", shape=" + dot_shape(node.kind) + "];\n";
    }
    for (const MapEdge& edge : graph.edges) {
        out += "  " + quoted(edge.from) + " -> " + quoted(edge.to) + " [label=" +
               quoted(provenance_text(edge.provenance)) + (edge.provenance == Provenance::user ? ", style=dashed" : "") +
               "];\n";
    }
    return out + "}\n";
}

} // namespace orvane
