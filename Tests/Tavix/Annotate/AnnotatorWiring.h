#pragma once
// Stands in for the window's document model in the annotating view's tests and the development
// annotator, until the model exists: it makes the view, gives it the document, and sets `editor`,
// `onToolChange` and `onSelect` as the model will, and `onFormChange` as the document will (a
// counter in place of its change count). Until the redaction commands exist, an area marked in
// the view becomes one area mark as it is. Not part of the product.

#include <Tavix/Annotate/AnnotatingPDFView.h>

#include <App/UndoManager.h>
#include <Pdf/PdfDocument.h>
#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationThreads.h>

#include <memory>
#include <optional>

class AnnotatorWiring {
public:
    // Opens the file at `path` into `view` (made by the caller, owned here).
    AnnotatorWiring(std::unique_ptr<AnnotatingPDFView> view, const QString &path);

    AnnotatingPDFView &view() { return *m_view; }
    PdfDocument &document() { return m_document; }
    AnnotationThreads &threads() { return *m_threads; }
    UndoManager &undoManager() { return m_undo; }
    // Made on first use, as the model makes it.
    AnnotationEditor &editor();

    // The published tool: kept equal to the view's, in both directions, without a loop.
    std::optional<AnnotationKind> tool() const { return m_tool; }
    void setTool(std::optional<AnnotationKind> tool);
    int toolChanges() const { return m_toolChanges; }
    // Told after every change of the published tool (the menus follow it).
    std::function<void()> toolChanged;

    // The comment the view last reported as selected (what the comments panel would show).
    const std::optional<PdfAnnotationObject> &selectedComment() const { return m_selectedComment; }
    int selections() const { return m_selections; }

    // Form edits the view reported, each one change of the document.
    int formChanges() const { return m_formChanges; }

private:
    void publish(std::optional<AnnotationKind> tool);

    std::unique_ptr<AnnotatingPDFView> m_view;
    PdfDocument m_document;
    std::shared_ptr<AnnotationThreads> m_threads;
    UndoManager m_undo;
    std::unique_ptr<AnnotationEditor> m_editor;
    std::optional<AnnotationKind> m_tool;
    int m_toolChanges = 0;
    std::optional<PdfAnnotationObject> m_selectedComment;
    int m_selections = 0;
    int m_formChanges = 0;
};
