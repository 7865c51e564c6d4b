#pragma once

#include <QString>

namespace orvane {

// A tool tip that shows the text exactly as written. Qt renders a tool tip as rich text when it looks like markup,
// and names, vendors, titles and URLs come from the network: every tool tip built from data goes through here.
QString plain_tool_tip(const QString& text);

} // namespace orvane
