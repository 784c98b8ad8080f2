#pragma once
// A document wired to its comments model the way the document window wires them: the editor's
// changes refresh the model, and a pick selects the thread's root on the page (recorded here).

#include "../../Pdf/PdfTestSupport.h"

#include <Tavix/Annotate/CommentsModel.h>

#include <App/UndoManager.h>
#include <Foundation/Clock.h>
#include <Pdf/PdfDocument.h>
#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationThreads.h>

#include <memory>
#include <stdexcept>
#include <vector>

inline VirtualClock &commentsClock()
{
    static VirtualClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    return clock;
}

struct Wired {
    PdfDocument doc;
    std::shared_ptr<AnnotationThreads> threads;
    UndoManager undo;
    AnnotationEditor editor;
    CommentsModel model;
    std::vector<std::optional<int>> picks;
    std::optional<int> revealed; // the annotation the page view selected for a pick

    Wired(const PdfDocument &document, const QString &path)
        : doc(document), threads(std::make_shared<AnnotationThreads>(doc, path)),
          editor(doc, threads, QStringLiteral("Ada"), commentsClock()), model(editor)
    {
        editor.setUndoManager(&undo);
        editor.onChange = [this] { model.refresh(); };
        model.onPick = [this](const CommentRow *row) {
            picks.push_back(row ? std::optional<int>(row->id) : std::nullopt);
            revealed = row ? std::optional<int>(row->root.objectNumber()) : std::nullopt;
        };
    }
    explicit Wired(const char *name) : Wired(openFixture(name), fixture(name)) {}

    // The listed row whose text is `text`.
    int id(const QString &text) const
    {
        for (const auto &[id, row] : model.rows())
            if (row.text == text)
                return id;
        throw std::runtime_error("no row " + text.toStdString());
    }
    PdfAnnotationObject annotation(const QString &text) const { return model.rows().at(id(text)).annotation; }
};
