// Development command: prints a PDF's literature note (Markdown) and its BibTeX entry.
//   lw-notes-tool in.pdf [cite-key]
#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationExport.h>
#include <TavixAnnotate/AnnotationThreads.h>

#include <Foundation/Clock.h>
#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

#include <QFileInfo>

#include <cstdio>

// Exit codes are 0 when the output was written, 1 when the PDF is locked or cannot be read, and 2
// for a wrong number of arguments.
int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: lw-notes-tool in.pdf [cite-key]\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    try {
        const PdfDocument document = PdfDocument::open(path);
        // Opening can succeed on a locked document, so this is asked before anything reads its
        // annotations.
        if (document.isLocked()) {
            std::fputs("lw-notes-tool: the PDF is locked with a password\n", stderr);
            return 1;
        }
        const AnnotationEditor editor(document, std::make_shared<AnnotationThreads>(document, path), QString(),
                                      Clock::real());
        // A missing argument stays nullopt, distinct from a key given as empty text.
        const std::optional<QString> key = argc == 3 ? std::optional<QString>(QString::fromLocal8Bit(argv[2])) : std::nullopt;
        const QString fileName = QFileInfo(path).fileName();
        // Both parts are joined as text and encoded once, so the output is UTF-8 even where the
        // arguments arrive in another local encoding.
        const QByteArray out = (AnnotationExport::markdown(editor, fileName, key, Clock::real()) + u'\n'
                                + AnnotationExport::bibtex(AnnotationExport::info(document, fileName, key, Clock::real())))
                                   .toUtf8();
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        return 0;
    } catch (const PdfFailure &) {
        std::fprintf(stderr, "lw-notes-tool: cannot read %s\n", argv[1]);
        return 1;
    }
}
