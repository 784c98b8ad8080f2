#pragma once
// The page texts the indexer stores, read through the PDF engine layer.

#include <TavixSearch/FolderIndexer.h>

// A PdfTextReader: safe to call from several threads at once.
PdfText readPdfPageTexts(const QString &path);
