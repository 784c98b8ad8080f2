#include "TavixDocumentController.h"

#include "Document/TavixDocument.h"

Document *TavixDocumentController::makeDocument() { return new TavixDocument; }

QStringList TavixDocumentController::openFilters() const { return {QStringLiteral("PDF (*.pdf *.PDF)")}; }
