#pragma once

#include <QString>
#include <QTextDocument>

namespace orvane::test {

// The text a tool tip shows: Qt's tool tip label renders it as rich text exactly when Qt::mightBeRichText says so.
inline QString shown_tool_tip(const QString& tip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    return document.toPlainText();
}

} // namespace orvane::test
