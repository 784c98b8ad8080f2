#include "TavixDocumentController.h"

#include "MainMenu.h"
#include "UpdaterService.h"
#include "Document/TavixDocument.h"

#include <QMainWindow>

Document *TavixDocumentController::makeDocument() { return new TavixDocument; }

QStringList TavixDocumentController::openFilters() const { return {QStringLiteral("PDF (*.pdf *.PDF)")}; }

QMenuBar *TavixDocumentController::makeMenuBar(QMainWindow *window)
{
    return MainMenu::make(window, UpdaterService::shared().controller() != nullptr);
}
