#pragma once
// The annotate check's first edits on a page, made through the editor by "Tavix check": a
// highlight over the page's first 40 UTF-16 units of text (when it has text), a note, an ink
// stroke, a rectangle and a reply to the note. The development command that makes the same edits
// outside a window calls this too, so both make exactly the same annotations.

#include <Pdf/PdfAnnotation.h>

#include <QString>

#include <optional>

class AnnotationEditor;
class PdfPage;

namespace CheckAnnotations {

inline const QString author = QStringLiteral("Tavix check");
inline const QString noteText = QStringLiteral("Tavix check note");

struct Made {
    PdfAnnotationObject note;
    std::optional<PdfAnnotationObject> reply;
    int count = 0; // the annotations made, the reply included
};

// Sets the editor's author, then makes the edits; each undoes through the editor's undo manager.
Made make(AnnotationEditor &editor, const PdfPage &page);

} // namespace CheckAnnotations
