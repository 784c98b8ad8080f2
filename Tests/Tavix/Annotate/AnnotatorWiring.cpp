/*
 * Joins an annotating view to its document, editor and current tool. Tool changes from the view
 * and from callers meet in publish, which stores the tool, brings the view into line and then
 * notifies the listener.
 */
#include "AnnotatorWiring.h"

#include <Foundation/Clock.h>

AnnotatorWiring::AnnotatorWiring(std::unique_ptr<AnnotatingPDFView> view, const QString &path)
    : m_view(std::move(view)), m_document(PdfDocument::open(path)), m_threads(std::make_shared<AnnotationThreads>(m_document, path))
{
    m_view->setDocument(m_document);
    m_view->editor = [this] { return &editor(); };
    m_view->onToolChange = [this](std::optional<AnnotationKind> tool) {
        if (tool != m_tool)
            publish(tool);
    };
    m_view->onSelect = [this](const std::optional<PdfAnnotationObject> &annotation) {
        m_selectedComment = annotation;
        ++m_selections;
    };
    m_view->onFormChange = [this] { ++m_formChanges; };
    m_view->watchTyping();
    m_view->onAreaMarked = [this](int page, const QRectF &rect) {
        // The marks are taken as a copy, extended and set back whole; indexing by page creates the
        // entry for its first area.
        AnnotatingPDFView::RedactMarks marks = m_view->redactMarks();
        marks[page].append({rect, true});
        m_view->setRedactMarks(marks);
    };
}

AnnotationEditor &AnnotatorWiring::editor()
{
    // Created at the first request and then kept, so later edits share one editor and one undo
    // history.
    if (!m_editor) {
        m_editor = std::make_unique<AnnotationEditor>(m_document, m_threads, QStringLiteral("Lorewick Tester"),
                                                      Clock::real());
        m_editor->setUndoManager(&m_undo);
    }
    return *m_editor;
}

void AnnotatorWiring::setTool(std::optional<AnnotationKind> tool)
{
    if (tool != m_tool)
        publish(tool);
}

// The model's published tool changed (toolbar, menu or the view): the view follows when it differs.
void AnnotatorWiring::publish(std::optional<AnnotationKind> tool)
{
    // Stored before the view is told: if setTool reports back through onToolChange, the comparison
    // there finds nothing new and the round ends.
    m_tool = tool;
    ++m_toolChanges;
    if (m_view->tool() != tool)
        m_view->setTool(tool);
    if (toolChanged)
        toolChanged();
}
