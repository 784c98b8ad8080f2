// Saving a document's PDF with its annotations. Kept apart so that the annotation saver takes
// its place whole: it writes, checks and replaces the file, and knows signed files.

#include "TavixDocument.h"

#include <Foundation/Files.h>
#include <Pdf/PdfFailure.h>

namespace {

// A signature field that holds a signature, anywhere in the field tree.
bool holdsSignature(const PdfObject &field, int depth)
{
    if (!field.isDictionary() || depth > 32)
        return false;
    if (field.inherited("FT").name() == "Sig" && field.value("V").isDictionary())
        return true;
    const PdfObject kids = field.value("Kids");
    for (int i = 0; i < kids.count(); ++i)
        if (holdsSignature(kids.at(i), depth + 1))
            return true;
    return false;
}

} // namespace

bool TavixDocument::isSigned(const QString &path)
{
    try {
        const PdfDocument document = PdfDocument::open(path);
        const PdfObject fields = document.catalog().value("AcroForm").value("Fields");
        for (int i = 0; i < fields.count(); ++i)
            if (holdsSignature(fields.at(i), 0))
                return true;
    } catch (const PdfFailure &) {
    }
    return false;
}

int TavixDocument::saveWithAnnotations(const QString &target, bool allowSigned)
{
    if (!allowSigned && isSigned(target))
        throw DocumentFailure{DocumentFailure::Kind::cannotWrite, target,
                              QStringLiteral("the file is signed, and writing into it would break the signature")};
    QByteArray bytes;
    try {
        bytes = pdf->save();
    } catch (const PdfFailure &) {
        throw DocumentFailure{DocumentFailure::Kind::cannotWrite, target, QStringLiteral("the PDF could not be written")};
    }
    QString error;
    if (!Files::replaceAtomically(target, bytes, &error))
        throw DocumentFailure{DocumentFailure::Kind::cannotWrite, target, error};
    return 0;
}
