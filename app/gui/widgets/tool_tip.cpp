#include "app/gui/widgets/tool_tip.h"

#include <QTextDocument>

namespace orvane {

QString plain_tool_tip(const QString& text)
{
    // Text that Qt takes as plain is shown as written already; anything else is escaped, blanks and breaks kept.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace orvane
