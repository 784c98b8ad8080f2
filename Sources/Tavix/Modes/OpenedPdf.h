#pragma once

#include <Pdf/PdfDocument.h>

#include <QList>
#include <QString>

// The PDF at `path` (taken against the current folder), ready to read. A file that does not open,
// or needs a password, ends the mode with "cannot read PATH: " and the reason.
PdfDocument openedPdf(const QString &path);

// Says on standard error which pages (0-based) could not be read, and which held too much text to
// be read, when any.
void tellMissingPages(const QList<int> &pages, const QList<int> &crowded = {});
