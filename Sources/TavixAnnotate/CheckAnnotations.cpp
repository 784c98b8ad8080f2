/*
 * Makes a fixed series of edits through the editor and counts those that succeeded, setting the
 * author first so that they carry it, and making the note before the reply that needs it as
 * parent.
 */
#include "CheckAnnotations.h"

#include "AnnotationEditor.h"

#include <Pdf/PdfPage.h>

namespace CheckAnnotations {

Made make(AnnotationEditor &editor, const PdfPage &page)
{
    editor.setAuthor(author);
    // User space, y up: the crop box's top() is its least y.
    const QRectF crop = page.cropBox();
    int count = 0;
    const QString text = page.text().string();
    if (!text.trimmed().isEmpty()) {
        // Limited to the text's size: a page with 12 units is marked over 12.
        const PdfViewSelection first{{{page.index(), {0, int(std::min<qsizetype>(40, text.size()))}}}};
        count = int(editor.markup(AnnotationKind::highlight, first).size());
    }
    const PdfAnnotationObject note = editor.note(QPointF(crop.left() + 40, crop.bottom() - 40), page, noteText);
    ++count;
    const QPointF low = crop.topLeft();
    count += editor.ink({{low + QPointF(60, 60), low + QPointF(120, 90), low + QPointF(180, 60)}}, page).has_value();
    count += editor.shape(AnnotationKind::rectangle, QPointF(crop.center().x(), crop.top() + 40),
                          QPointF(crop.center().x() + 80, crop.top() + 90), page)
                 .has_value();
    // The reply may fail and is then empty and uncounted; the note is counted unconditionally.
    std::optional<PdfAnnotationObject> reply = editor.reply(note, QStringLiteral("Tavix check reply"));
    count += reply.has_value();
    return {note, std::move(reply), count};
}

} // namespace CheckAnnotations
