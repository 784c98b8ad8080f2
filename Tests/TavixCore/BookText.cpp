/*
 * Renders a book as plain text: an optional title line, then one entry per block with its kind,
 * page, page turns and payload. One helper picks the kind word and another the payload, both by
 * asking the block's kind, and the exported function joins their results. The output ends in a
 * newline even for a book without title or blocks.
 */
#include "BookText.h"

#include <Foundation/Numbers.h>

#include <QStringList>

namespace {

QString kindOf(const Block &block)
{
    const BlockKind &k = block.kind;
    if (const auto *h = k.asHeading())
        return u"heading %1"_qs.arg(h->level);
    if (k.isTable())
        return u"table"_qs;
    if (k.isFigure())
        return u"figure"_qs;
    if (k.isEquation())
        return u"equation"_qs;
    if (k.isFootnote())
        return u"footnote"_qs;
    // A kind that passes none of the tests above prints as a paragraph.
    return u"paragraph"_qs;
}

QString payload(const Block &block)
{
    if (const Table *t = block.kind.asTable()) {
        QStringList rows;
        for (const QStringList &row : t->rows)
            rows.append(row.join(u" | "_qs));
        // Caption "T" with rows a, b and c, d gives "[T] a | b / c | d".
        return (t->caption ? u"["_qs + *t->caption + u"] "_qs : QString()) + rows.join(u" / "_qs);
    }
    if (const Figure *f = block.kind.asFigure())
        return block.text + u" [box "_qs + Numbers::format("%g %g %g %g", f->box.x, f->box.y, f->box.width, f->box.height) + u']';
    if (const Equation *e = block.kind.asEquation())
        return block.text + u" ["_qs + e->source + u']';
    return block.text;
}

} // namespace

QString describe(const Book &book)
{
    QStringList lines;
    if (book.title)
        lines.append(u"title: "_qs + *book.title);
    for (const Block &block : book.blocks) {
        QString line = kindOf(block) + u" p"_qs + QString::number(block.page);
        if (!block.turns.isEmpty()) {
            QStringList turns;
            // Turns {10, 4} and {25, 5} print as " turns 10>4,25>5".
            for (const PageTurn &t : block.turns)
                turns.append(u"%1>%2"_qs.arg(t.at).arg(t.page));
            line += u" turns "_qs + turns.join(u',');
        }
        lines.append(line + u": "_qs + payload(block));
    }
    return lines.join(u'\n') + u'\n';
}
