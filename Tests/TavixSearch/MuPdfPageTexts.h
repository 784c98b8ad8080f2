#pragma once
// Page texts straight from MuPDF, for the development search tool only. The application reads
// them through the PDF engine layer instead.

#include <TavixSearch/FolderIndexer.h>

// Safe to call from several threads at once: every call has its own MuPDF context.
PdfText readPageTextsWithMuPdf(const QString &path);
