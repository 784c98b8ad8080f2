#pragma once
// The page layout analyser: stateless, synchronous, safe to call from any thread.

#include <TavixCore/Book.h>

#include <QList>
#include <QSet>
#include <QString>

class LayoutAnalyzer {
public:
    // The least gutter between columns, as a fraction of the body size.
    static constexpr double gutterWidth = 0.7;

    // One page's runs in reading order: columns and bands by a recursive XY-cut, each read in
    // rows top to bottom, each row left to right. Every run comes back exactly once.
    static QList<TextSegment> order(const QList<TextSegment> &segments);

    // Characters that open a bulleted list item: • ◦ ▪ ▶ ► ■ – —.
    static const QSet<QString> &bullets();
};
