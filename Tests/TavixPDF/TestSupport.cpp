/*
 * Prints PDF values readably in test messages, turns thrown failures into test results, runs
 * outside tools, and builds or takes apart small PDF files in memory. Object numbers follow from
 * position: the bodies pagedFile and outline list must stand in the order their references assume.
 * An outline therefore fits as the first of pagedFile's extra objects when its root is
 * firstExtra(pages).
 */
#include "TestSupport.h"

#include <TavixPDF/FailureText.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QStandardPaths>
#include <QProcess>
#include <QFile>
#include <QMap>

namespace PDFBytes {

// GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to live in the
// namespace of the type it prints.
void PrintTo(const Value &value, std::ostream *os)
{
    *os << bytes(value).toStdString();
}

void PrintTo(const Dict &dict, std::ostream *os)
{
    PrintTo(Value::dictionary(dict), os);
}

void PrintTo(const Failure &failure, std::ostream *os)
{
    *os << FailureText::of(failure).toStdString();
}

} // namespace PDFBytes

QT_BEGIN_NAMESPACE
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}
QT_END_NAMESPACE

namespace TestPdf {

PDFBytes::Value parse(const QByteArray &text)
{
    PDFBytes::Lexer lexer{text, 0, false};
    try {
        return lexer.value();
    } catch (const PDFBytes::Failure &failure) {
        // ADD_FAILURE does not stop the test, so the caller goes on with a default value.
        ADD_FAILURE() << "parsing " << text.toStdString() << " failed: " << ::testing::PrintToString(failure);
        return {};
    }
}

std::optional<PDFBytes::Failure> parseFailure(const QByteArray &text)
{
    PDFBytes::Lexer lexer{text, 0, false};
    try {
        lexer.value();
    } catch (const PDFBytes::Failure &failure) {
        return failure;
    }
    return std::nullopt;
}

std::optional<PDFBytes::Failure> openFailure(const QByteArray &bytes)
{
    try {
        // The document is dropped at once: only what its constructor throws is reported, not a
        // failure that later reading would raise.
        PDFBytes::Document document(bytes);
    } catch (const PDFBytes::Failure &failure) {
        return failure;
    }
    return std::nullopt;
}

QList<PageTree::Item> existing(std::initializer_list<int> indices)
{
    QList<PageTree::Item> plan;
    for (int i : indices)
        plan.append(PageTree::Item::existing(i));
    return plan;
}

ToolRun runTool(const QString &program, const QStringList &arguments)
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is not installed (tools/install-deps installs it)";
        return {};
    }
    QProcess process;
    process.start(path, arguments);
    // Also false when the process could not be started, not just after two minutes.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        process.kill();
        // Waits for the killed process to end before the QProcess is destroyed.
        process.waitForFinished();
        return {};
    }
    // After a crash the exit code means nothing, so -1 stands in for it.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QString qpdfCheckFaults(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("check.pdf"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return QStringLiteral("cannot write %1").arg(path);
    // Closing flushes the buffered bytes, which qpdf could otherwise miss.
    out.close();
    QProcess qpdf;
    qpdf.setProcessChannelMode(QProcess::MergedChannels);
    qpdf.start(QStandardPaths::findExecutable(QStringLiteral("qpdf")), {QStringLiteral("--check"), path});
    // A qpdf that is not installed ends up here too, since it never starts.
    if (!qpdf.waitForFinished(60000))
        return QStringLiteral("qpdf did not finish");
    const QString said = QString::fromUtf8(qpdf.readAll());
    // qpdf exits with a nonzero code for warnings as well, so these count as faults. Silent
    // failures get a text of their own because an empty result means the check passed.
    return qpdf.exitCode() == 0 ? QString() : (said.isEmpty() ? QStringLiteral("qpdf failed") : said);
}

QByteArray readFixture(const QString &name)
{
    QFile f(QStringLiteral(LW_FIXTURES "/PDFFile/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    return f.readAll();
}

// The order of appending sets the numbers. With two pages: 1 catalog, 2 page tree, 3 and 4 pages,
// 5 and 6 their contents, extra from 7.
QByteArray pagedFile(int pages, const QByteArray &catalogExtra, const QList<QByteArray> &extra)
{
    QList<QByteArray> bodies;
    bodies << "<< /Type /Catalog /Pages 2 0 R" + catalogExtra + " >>";
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(pageObject(i)) + " 0 R ";
    // The pages inherit MediaBox and Resources from this node, so their own dictionaries leave
    // them out.
    bodies << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages)
            + " /MediaBox [0 0 200 200] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>";
    for (int i = 0; i < pages; ++i)
        bodies << "<< /Type /Page /Parent 2 0 R /Contents " + QByteArray::number(pageObject(pages + i)) + " 0 R >>";
    for (int i = 0; i < pages; ++i) {
        const QByteArray content = "BT /F1 12 Tf 20 100 Td (Page " + QByteArray::number(i + 1) + ") Tj ET";
        // Length leaves out the line break before endstream.
        bodies << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    bodies << extra;
    return file(bodies);
}

namespace {

// Counts the mark itself, so a leaf is 1.
int subtreeSize(const Mark &mark)
{
    int size = 1;
    for (const Mark &kid : mark.kids)
        size += subtreeSize(kid);
    return size;
}

// Children add to the total only under a mark with a positive count; a zero or negative one hides
// its whole subtree.
int visible(const QList<Mark> &marks)
{
    int n = 0;
    for (const Mark &mark : marks)
        n += 1 + (mark.count > 0 ? visible(mark.kids) : 0);
    return n;
}

QByteArray ref(qint64 number)
{
    return QByteArray::number(number) + " 0 R";
}

// Numbers the marks depth first from `first`, each sibling starting after the whole subtree of the
// one before. If A has two leaf children and is followed by B, first = 10 gives A 10, its children
// 11 and 12, and B 13.
void items(const QList<Mark> &marks, qint64 first, qint64 parent, QMap<qint64, QByteArray> &out)
{
    QList<qint64> numbers;
    for (qint64 n = first; const Mark &mark : marks) {
        numbers << n;
        n += subtreeSize(mark);
    }
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const Mark &mark = marks[i];
        QByteArray body = "<< /Title (" + mark.title + ") /Parent " + ref(parent);
        if (i > 0)
            body += " /Prev " + ref(numbers[i - 1]);
        if (i + 1 < marks.size())
            body += " /Next " + ref(numbers[i + 1]);
        // The last child starts where its own subtree begins, counted back from the end of this
        // one: for A above, 10 + 3 - 1 = 12.
        if (!mark.kids.isEmpty())
            body += " /First " + ref(numbers[i] + 1) + " /Last " + ref(numbers[i] + subtreeSize(mark) - subtreeSize(mark.kids.last()));
        if (mark.count)
            body += " /Count " + QByteArray::number(mark.count);
        if (mark.page >= 0) {
            const QByteArray dest = "[" + ref(pageObject(mark.page)) + " /Fit]";
            body += mark.action ? " /A << /S /GoTo /D " + dest + " >>" : " /Dest " + dest;
        }
        out[numbers[i]] = body + " >>";
        items(mark.kids, numbers[i] + 1, numbers[i], out);
    }
}

} // namespace

QList<QByteArray> outline(qint64 root, const QList<Mark> &marks)
{
    QMap<qint64, QByteArray> out;
    items(marks, root + 1, root, out);
    QByteArray body = "<< /Type /Outlines";
    // out must hold the items alone here, as its size serves as their count; the root joins
    // afterwards. With root 9 and the four items above, the last top-level item is 9 + 1 + 4 - 1 =
    // 13.
    if (!marks.isEmpty())
        body += " /First " + ref(root + 1) + " /Last " + ref(root + 1 + out.size() - subtreeSize(marks.last()));
    out[root] = body + " /Count " + QByteArray::number(visible(marks)) + " >>";
    // The map yields ascending numbers, so the root comes first and the item numbered root + k
    // stands at index k.
    return out.values();
}

QList<std::pair<qint64, PDFBytes::Value>> appended(const QByteArray &bytes, qsizetype baseSize)
{
    QList<std::pair<qint64, PDFBytes::Value>> out;
    // The lexer gets the whole file and starts at baseSize, so its positions are offsets into
    // `bytes`.
    PDFBytes::Lexer lexer{bytes, baseSize, false};
    for (;;) {
        const auto number = lexer.integer();
        // The first thing that is not an object number ends the list, such as the xref keyword.
        if (!number)
            break;
        // The generation number is read past and not reported.
        lexer.integer();
        lexer.skip();
        lexer.regular(); // obj
        out.append({*number, lexer.value()});
        lexer.skip();
        // This word is either endobj, which completes the object, or stream, whose data is skipped
        // up to the end of the next endobj (6 characters).
        if (lexer.regular() == QStringLiteral("stream")) {
            const qsizetype end = bytes.indexOf("endobj", lexer.position);
            lexer.position = end + 6;
        }
    }
    return out;
}

std::optional<PDFBytes::Value> appendedObject(const QByteArray &bytes, qsizetype baseSize, qint64 number)
{
    std::optional<PDFBytes::Value> found;
    // No early exit: a later copy of the object replaces an earlier one.
    for (const auto &[n, value] : appended(bytes, baseSize))
        if (n == number)
            found = value;
    return found;
}

} // namespace TestPdf
