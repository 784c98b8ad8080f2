#pragma once
// Documents of plain text files for the application layer's tests, each in a window with a line
// edit, and a controller that opens them.

#include <App/DocumentController.h>
#include <App/DocumentMainWindow.h>
#include <Foundation/Defaults.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>

// A document of plain text files; `windowless` makes it open without a window.
class TextDocument : public Document {
public:
    bool windowless = false;
    Defaults *defaults = nullptr;
    void read(const QString &) override {}
    void makeWindowControllers() override
    {
        if (windowless)
            return;
        auto *window = new DocumentMainWindow(this, "Text", *defaults);
        window->setCentralWidget(new QLineEdit);
        addWindow(window);
    }
    void write(const QString &) override {}
};

class TextController : public DocumentController {
public:
    bool windowless = false;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    Document *makeDocument() override
    {
        auto *document = new TextDocument;
        document->windowless = windowless;
        document->defaults = &defaults;
        return document;
    }
    QStringList openFilters() const override { return {"Text (*.txt)"}; }
};

inline Document *openNow(DocumentController &controller, const QString &path)
{
    bool done = false;
    Document *opened = nullptr;
    controller.openDocument(path, true, [&](Document *d, const std::optional<DocumentFailure> &) {
        done = true;
        opened = d;
    });
    while (!done)
        QCoreApplication::processEvents();
    return opened;
}

