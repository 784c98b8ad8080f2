#include "BookModes.h"

#include "BuiltBook.h"
#include "Modes/WindowlessModes.h"

#include <QStringList>

namespace {

QString whole(double points) { return QString::number(qint64(points)); } // truncated toward zero

QString boxAndPicture(const Box &box, const BookBuilder::Output &output, int index)
{
    return u"  box: "_qs + whole(box.x) + u',' + whole(box.y) + u' ' + whole(box.width) + u'x' + whole(box.height)
         + u" pt  png: "_qs + QString::number(output.pictures.value(index).size()) + u" bytes"_qs;
}

} // namespace

int runDump(const QStringList &arguments)
{
    if (arguments.size() != 2)
        fail(u"usage: Lorewick --dump in.pdf"_qs);
    const BookBuilder::Output output = builtBook(arguments[1]);

    QStringList scans;
    for (int page : output.imageOnlyPages)
        scans.append(QString::number(page));
    QStringList lines{u"title: "_qs + output.book.title.value_or(u"-"_qs) + u"  pages: "_qs
                      + QString::number(output.pageCount) + u"  scans: ["_qs + scans.join(u", "_qs) + u']'};

    for (qsizetype i = 0; i < output.book.blocks.size(); ++i) {
        const Block &block = output.book.blocks[i];
        const QString p = QString::number(block.page);
        const BlockKind &kind = block.kind;
        if (const auto *heading = kind.asHeading()) {
            lines.append(u"[h"_qs + QString::number(heading->level) + u" p"_qs + p + u"] "_qs + block.text);
        } else if (kind.isParagraph()) {
            lines.append(u"[p  p"_qs + p + u"] "_qs + block.text);
        } else if (kind.isFootnote()) {
            lines.append(u"[fn p"_qs + p + u"] "_qs + block.text);
        } else if (const Table *table = kind.asTable()) {
            lines.append(u"[table p"_qs + p + u"] "_qs + table->caption.value_or(u"-"_qs));
            for (const QStringList &row : table->rows)
                lines.append(u"    | "_qs + row.join(u" | "_qs));
        } else if (const Figure *figure = kind.asFigure()) {
            lines.append(u"[figure p"_qs + p + u"] "_qs + block.text + boxAndPicture(figure->box, output, int(i)));
        } else if (const Equation *equation = kind.asEquation()) {
            lines.append(u"[equation p"_qs + p + u"] "_qs + block.text + boxAndPicture(equation->box, output, int(i)));
        }
    }
    lines.append(u"chunks: "_qs + QString::number(output.composed.chunks.size()));
    printLine(lines.join(u'\n'));
    return 0;
}
