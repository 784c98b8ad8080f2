#pragma once
// Working records the analyser's stages hand to one another.

#include <TavixCore/Book.h>

#include <QList>
#include <QString>

namespace Layout {

// One visual line of one leaf, its runs left to right.
struct Row {
    QList<TextSegment> segments;
    Box box;
    qint64 leaf = 0;
};

// A row turned into text by the block builder.
struct Line {
    QString text;
    Box box;
    double size = 0;
    qint64 leaf = 0;
    qint64 page = 0;
};

// A block under construction, with what the joining and heading stages need to know about how
// it sat on its page. Table and equation drafts have size 0 and every flag false.
struct Draft {
    Block block;
    double size = 0;
    qint64 leaf = 0;
    bool opensLeaf = false;
    bool endsFull = false;
    bool startsFlush = false;
    bool centredAlone = false;
    bool lone = false;
    bool setIn = false;
    bool oneLine = false;
    bool wrapsBack = false;
    bool standsOver = false; // a one-line paragraph split off the flush full line under it
};

} // namespace Layout
