// lorewick-redact IN.pdf OUT.pdf MARK…
//
// Makes a redacted copy the way the document command does: every marked page becomes a picture
// with its marks black and a recognised text layer, the copy is verified, and only then OUT is
// written. Then it prints the marked pages, the pages whose text could not be read back, and the
// marked texts still readable in the copy. A MARK is one of
//   words:TEXT        every place TEXT reads (as typed, case aside)
//   pages:PLAN        whole pages, such as "2,4-6"
//   area:N:x,y,w,h    a rectangle on page N in points, the page's own space (y up)
// A copy that is not made writes nothing, names the reason and ends with status 1.

#include <Foundation/Files.h>
#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <TavixPDF/OCRHelper.h>
#include <TavixPDF/PageOCR.h>
#include <TavixPDF/PageTreePlan.h>
#include <TavixPDF/Redaction.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "lorewick-redact: %s\n", message.toUtf8().constData());
    std::exit(1);
}

void say(const QString &line) { std::printf("%s\n", line.toUtf8().constData()); }

QString describe(const Redaction::Failure &failure)
{
    using Kind = Redaction::Failure::Kind;
    switch (failure.kind) {
    case Kind::Render: return QStringLiteral("page %1 could not be drawn").arg(failure.page + 1);
    case Kind::Leak: return QStringLiteral("the check of the copy found: %1").arg(failure.finding);
    case Kind::NoMarks: return QStringLiteral("nothing is marked");
    case Kind::Unreadable: return QStringLiteral("the file cannot be read, or a marked page is not in it");
    case Kind::HasForm: return QStringLiteral("the file has form fields");
    case Kind::Write: return QStringLiteral("the copy could not be written");
    }
    return {};
}

QString numbers(const QList<int> &pages)
{
    QStringList out;
    for (const int p : pages)
        out.append(QString::number(p + 1));
    return out.isEmpty() ? QStringLiteral("(none)") : out.join(QLatin1Char(' '));
}

// Adds the marks one argument asks for.
void addMarks(const QString &mark, const PdfDocument &document, Redaction::Marks &marks)
{
    const int count = document.pageCount();
    if (mark.startsWith(QLatin1String("words:"))) {
        for (const auto &[page, rects] : Redaction::marks(mark.mid(6), document))
            marks[page] += rects;
    } else if (mark.startsWith(QLatin1String("pages:"))) {
        const auto pages = PageTree::pages(mark.mid(6), count);
        if (!pages)
            fail(QStringLiteral("\"%1\" is not a list of pages between 1 and %2").arg(mark.mid(6)).arg(count));
        for (const int page : *pages)
            marks[page].append(document.page(page).cropBox());
    } else if (mark.startsWith(QLatin1String("area:"))) {
        const QStringList parts = mark.mid(5).split(QLatin1Char(':'));
        const QStringList box = parts.value(1).split(QLatin1Char(','));
        bool ok = parts.size() == 2 && box.size() == 4;
        const int page = parts.value(0).toInt(&ok) - 1;
        double v[4] = {};
        for (int i = 0; ok && i < 4; ++i)
            v[i] = box[i].toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("\"%1\" is not an area such as area:2:72,500,200,40").arg(mark));
        marks[page].append(QRectF(v[0], v[1], v[2], v[3]));
    } else {
        fail(QStringLiteral("\"%1\" is not a mark (words:, pages: or area:)").arg(mark));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        fail(QStringLiteral("usage: lorewick-redact IN.pdf OUT.pdf words:TEXT|pages:PLAN|area:N:x,y,w,h …"));

    QByteArray original;
    Redaction::Marks marks;
    QStringList texts;
    try {
        const PdfDocument document = PdfDocument::open(args[1]);
        if (document.isLocked())
            fail(QStringLiteral("the file is locked by a password"));
        for (const QString &mark : args.mid(3))
            addMarks(mark, document, marks);
        texts = Redaction::text(marks, document);
        QFile file(args[1]);
        if (!file.open(QIODevice::ReadOnly))
            fail(file.errorString());
        original = file.readAll();
    } catch (const PdfFailure &) {
        fail(QStringLiteral("the PDF engine cannot read the file"));
    }

    if (const std::optional<QString> child = OCRHelper::locate())
        PageOCR::replaceHelper(std::make_shared<OCRHelper>(*child, QStringList{QStringLiteral("--ocr-helper")}, PageOCR::watch()));
    std::optional<Redaction::Result> result;
    try {
        result = Redaction::redact(original, marks);
    } catch (const Redaction::Failure &failure) {
        fail(describe(failure));
    }
    QString error;
    if (!Files::replaceAtomically(args[2], result->data, &error))
        fail(error);
    say(QStringLiteral("pages: ") + numbers(result->pages));
    say(QStringLiteral("unread: ") + numbers(result->unread));
    const QList<Redaction::Remainder> left = Redaction::remaining(texts, result->data);
    if (left.isEmpty())
        say(QStringLiteral("remainders: (none)"));
    for (const Redaction::Remainder &r : left)
        say(QStringLiteral("remainder: \"%1\" on page %2").arg(r.text).arg(r.page + 1));
    return 0;
}
