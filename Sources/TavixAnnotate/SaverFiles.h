#pragma once
// Internal to the saver: reopening written files as an independent reader and the files it makes.

#include <TavixAnnotate/AnnotationSaverSteps.h>

#include <Pdf/PdfDocument.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace AnnotationSaver {

// The file or bytes opened afresh; none when they cannot be opened or only by rebuilding them.
std::optional<PdfDocument> reopen(const QString &path);
std::optional<PdfDocument> reopenBytes(const QByteArray &bytes);
// The dictionaries of a page's /Annots (0-based), without loading the page.
QList<PdfObject> annotationsOf(const PdfDocument &document, int page);
bool isPopup(const PdfObject &annotation);
// Read into memory, never mapped. Throws FileError.
QByteArray readFile(const QString &path);
// Created exclusively with mode 0600 and flushed to disk. Throws FileError.
void writeNewFile(const QString &path, const QByteArray &bytes);
// Calls the tests' fault hook, if any.
void injectFault(Step step);

} // namespace AnnotationSaver
