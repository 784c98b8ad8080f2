#pragma once
// Shared by the PDF file layer tests: readable failures and small files built in memory.

#include <TavixPDF/PDFBytesDocument.h>
#include <TavixPDF/PDFBytesFailure.h>
#include <TavixPDF/PDFBytesFile.h>
#include <TavixPDF/PDFBytesLexer.h>
#include <TavixPDF/PDFBytesValue.h>
#include <TavixPDF/PageTreePlan.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <ostream>

namespace PDFBytes {
void PrintTo(const Value &value, std::ostream *os);
void PrintTo(const Failure &failure, std::ostream *os);
void PrintTo(const Dict &dict, std::ostream *os);
} // namespace PDFBytes

QT_BEGIN_NAMESPACE
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);
QT_END_NAMESPACE

namespace TestPdf {

// One value parsed from text; fails the test on a thrown failure.
PDFBytes::Value parse(const QByteArray &text);
// The failure that parsing text throws, or none.
std::optional<PDFBytes::Failure> parseFailure(const QByteArray &text);
// The failure that opening bytes throws, or none.
std::optional<PDFBytes::Failure> openFailure(const QByteArray &bytes);

using PDFBytes::file;

// A page-edit plan of existing pages only.
QList<PageTree::Item> existing(std::initializer_list<int> indices);

// A program run to its end: its exit code (-1 when it crashed, is missing or did not finish) and output.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs a program given by path or found on the PATH; a missing program or one still running after
// two minutes fails the test.
ToolRun runTool(const QString &program, const QStringList &arguments);

// What `qpdf --check` says of the bytes when it finds fault; empty when it passes.
QString qpdfCheckFaults(const QByteArray &bytes);

QByteArray readFixture(const QString &name);

// A file of `pages` pages of 200 by 200 points reading "Page 1", "Page 2" …: object 1 the
// catalog (with catalogExtra inside), 2 the page tree, 3 … the pages, then their content streams,
// then `extra` numbered from firstExtra(pages) on.
QByteArray pagedFile(int pages, const QByteArray &catalogExtra = {}, const QList<QByteArray> &extra = {});
inline qint64 firstExtra(int pages) { return 3 + 2 * qint64(pages); }
inline qint64 pageObject(int index) { return 3 + index; }

// One outline item: a destination page (-1: none), given as /Dest or as a GoTo action, a /Count
// (0: none) and children.
struct Mark {
    Mark(QByteArray title, int page = -1, int count = 0, QList<Mark> kids = {}, bool action = false)
        : title(std::move(title)), page(page), count(count), kids(std::move(kids)), action(action)
    {
    }
    QByteArray title;
    int page;
    int count;
    QList<Mark> kids;
    bool action;
};
// The outline's objects: the root numbered `root`, the items after it in depth-first order.
QList<QByteArray> outline(qint64 root, const QList<Mark> &marks);

// The objects an incremental update appended after `baseSize` bytes, in the order written.
QList<std::pair<qint64, PDFBytes::Value>> appended(const QByteArray &bytes, qsizetype baseSize);
// The value of the last appended copy of object `number`, or none.
std::optional<PDFBytes::Value> appendedObject(const QByteArray &bytes, qsizetype baseSize, qint64 number);

} // namespace TestPdf
