#pragma once
// Writes an open PDF with its annotations and reply links into a file, and lets nothing reach the
// user's file that has not passed an independent check: the engine writes the whole document,
// reply markers become references in place, damaged buttons are repaired, and the written copy
// is reopened and compared with the open document before it replaces the target atomically.
// GUI thread. Throws Failure, FileError, and what a caller's transformation throws.

#include <TavixAnnotate/AnnotationSaverFailure.h>

#include <QByteArray>
#include <QString>

#include <optional>

class PdfDocument;

namespace AnnotationSaver {

enum class Protection { passwordToOpen, restricted };
// The window's notice for a protection; none for `restricted`.
std::optional<QString> notice(Protection protection);

// Whether the file carries a signature (signing flags, or a signature field with a value).
bool isSigned(const QString &path);
// None when the document is not encrypted.
std::optional<Protection> protection(const PdfDocument &document);
// Why no reply may be made in the document, or none.
std::optional<QString> replyRefusal(const PdfDocument &document);

} // namespace AnnotationSaver
