// Development command: makes the annotate check's first edits on page 1 of a PDF through the
// annotation editor (the check's own function: a highlight over the first 40 characters, a note,
// an ink stroke, a rectangle and a reply to the note, all by "Tavix check"), saves them to OUT
// through the annotation saver, and reads OUT back to see that every annotation is there and the
// reply points at the note.
//   annotate-step-a IN.pdf OUT.pdf      exit 0 when all is well; 1 with the reason otherwise

#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationSaver.h>
#include <TavixAnnotate/CheckAnnotations.h>

#include <Foundation/Clock.h>
#include <Pdf/PdfDocument.h>

#include <QCoreApplication>

#include <cstdio>

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "annotate-step-a: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return fail(QStringLiteral("usage: annotate-step-a IN.pdf OUT.pdf"));
    const QString in = QString::fromLocal8Bit(argv[1]), out = QString::fromLocal8Bit(argv[2]);
    try {
        const PdfDocument doc = PdfDocument::open(in);
        const auto threads = std::make_shared<AnnotationThreads>(doc, in);
        AnnotationEditor editor(doc, threads, CheckAnnotations::author, Clock::real());
        const PdfPage page = doc.page(0);
        const int before = int(page.annotations().size());

        const CheckAnnotations::Made made = CheckAnnotations::make(editor, page);
        if (!made.reply)
            return fail(QStringLiteral("no reply was made"));
        std::printf("made %d\n", made.count);

        const int damaged = AnnotationSaver::save(doc, *threads, out, false, true);
        std::printf("saved %s (%d damaged buttons)\n", qPrintable(out), damaged);

        const QList<PdfAnnotation> saved = PdfDocument::open(out).page(0).annotations();
        if (saved.size() != before + made.count)
            return fail(QStringLiteral("%1 annotations on page 1 of the saved file, expected %2").arg(saved.size()).arg(before + made.count));
        for (const PdfAnnotation &a : saved)
            if (a.objectNumber == made.reply->objectNumber()) {
                if (a.inReplyToNumber != made.note.objectNumber())
                    return fail(QStringLiteral("the reply does not point at the note"));
                std::printf("reply %d points at note %d\n", a.objectNumber, made.note.objectNumber());
                return 0;
            }
        return fail(QStringLiteral("the reply is missing"));
    } catch (const AnnotationSaver::Failure &f) {
        return fail(AnnotationSaver::describe(f).failureReason);
    } catch (const AnnotationSaver::FileError &f) {
        return fail(f.detail);
    } catch (const PdfFailure &f) {
        return fail(QStringLiteral("the PDF engine failed (%1) on %2").arg(int(f.kind)).arg(f.path));
    }
}
