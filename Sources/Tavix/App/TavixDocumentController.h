#pragma once
// The application's document controller: one kind of document, PDF, opened as a TavixDocument.

#include <App/DocumentController.h>

class TavixDocumentController : public DocumentController {
    Q_OBJECT
public:
    using DocumentController::DocumentController;

    // The nine-menu bar of a tab group.
    QMenuBar *makeMenuBar(QMainWindow *window) override;

protected:
    Document *makeDocument() override;
    QStringList openFilters() const override;
};
