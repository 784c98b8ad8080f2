#pragma once

#include <TavixAnnotate/CommentList.h>
#include <TavixAnnotate/PaperInfo.h>

#include <QList>
#include <QString>

#include <optional>

class AnnotationEditor;
class Clock;
class PdfDocument;

// A document's comments as a Markdown literature note, and the paper as a BibTeX entry. Strings
// only: the caller writes them.
namespace AnnotationExport {

// The guess for the document, with `citeKey` in place of the guessed key when it is not blank.
PaperInfo info(const PdfDocument &document, const QString &fileName, const std::optional<QString> &citeKey,
               const Clock &clock);
QString markdown(const QList<CommentSection> &sections, const PaperInfo &info);
// The note of every comment of the document.
QString markdown(const AnnotationEditor &editor, const QString &fileName, const std::optional<QString> &citeKey,
                 const Clock &clock);
QString bibtex(const PaperInfo &info);
// "paper.pdf" gives "paper notes.md".
QString suggestedName(const QString &fileName);
QString guessedCiteKey(const PdfDocument &document, const QString &fileName, const Clock &clock);
// The note's path with the extension "bib".
QString bibURL(const QString &notePath);

} // namespace AnnotationExport
