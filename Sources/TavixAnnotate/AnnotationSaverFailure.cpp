#include "AnnotationSaverFailure.h"

namespace AnnotationSaver {
namespace {

QString descriptionOf(const Failure &f)
{
    using K = Failure::Kind;
    switch (f.kind) {
    case K::markerNotFound: return QStringLiteral("reply marker ") + f.text + QStringLiteral(" not found in the written file");
    case K::parentNotFound: return QStringLiteral("no annotation with /NM ") + f.text + QStringLiteral(" in the written file");
    case K::parentAmbiguous: return QStringLiteral("more than one object with /NM ") + f.text;
    case K::notInPlace: return QStringLiteral("reply marker ") + f.text + QStringLiteral(" too short for the reference");
    case K::verifyFailed: return QStringLiteral("verification failed: ") + f.text;
    case K::signedFile: return QStringLiteral("the document is signed; saving would invalidate the signature");
    case K::writeFailed: return QStringLiteral("the PDF engine could not write the document");
    case K::passwordToOpen: return QStringLiteral("the PDF needs a password to open, so the saved file cannot be checked");
    case K::protectedReplies: return QStringLiteral("the PDF is protected, so the links between replies cannot be written");
    }
    return {};
}

} // namespace

FailureTexts describe(const Failure &failure)
{
    using K = Failure::Kind;
    FailureTexts texts;
    texts.description = descriptionOf(failure);
    texts.failureReason = texts.description;
    if (!texts.failureReason.isEmpty())
        texts.failureReason[0] = texts.failureReason[0].toUpper();
    texts.failureReason += QLatin1Char('.');
    switch (failure.kind) {
    case K::signedFile:
        texts.errorDescription = QStringLiteral("This PDF is signed.");
        break;
    case K::passwordToOpen:
        texts.errorDescription = QStringLiteral("Lorewick cannot save changes into a PDF that needs a password to open.");
        texts.recoverySuggestion =
            QStringLiteral("The file on disk was not changed. Your changes stay open in this window until it closes.");
        break;
    case K::protectedReplies:
        texts.errorDescription = QStringLiteral("Lorewick cannot save replies into a protected PDF yet.");
        texts.recoverySuggestion = QStringLiteral(
            "The file on disk was not changed. Notes and highlights save into this file; delete the replies to save the rest.");
        break;
    default:
        texts.errorDescription = QStringLiteral("The comments could not be saved safely.");
        break;
    }
    if (texts.recoverySuggestion.isEmpty())
        texts.recoverySuggestion = QStringLiteral(
            "The file on disk was not changed. Your comments are still open in this window; try Save As to keep them in a copy.");
    return texts;
}

} // namespace AnnotationSaver
