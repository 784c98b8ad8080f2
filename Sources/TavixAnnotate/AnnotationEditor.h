#pragma once

#include <TavixAnnotate/AnnotationKind.h>
#include <TavixAnnotate/AnnotationThreads.h>

#include <App/UndoManager.h>
#include <Pdf/PdfAnnotation.h>
#include <Pdf/PdfDocument.h>
#include <Pdf/PdfViewSelection.h>

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class Clock;
class PdfPage;

// The editing front of one open PDF: every annotation made, every comment text changed and every
// removal goes through it. Each change updates the document in memory, keeps the reply threads in
// step, registers one named undo action whose undo and redo put back the same objects, and then
// calls onChange. A refusal changes nothing, registers nothing and calls nothing. Geometry is in
// page space (user space, y up). GUI thread.
class AnnotationEditor {
public:
    // Every kind's default colour, built once and shared by all editors.
    static const std::map<AnnotationKind, QColor> &defaultColors();

    // An empty author becomes the account's short user name.
    AnnotationEditor(PdfDocument document, std::shared_ptr<AnnotationThreads> threads, const QString &author,
                     const Clock &clock);
    ~AnnotationEditor();
    AnnotationEditor(const AnnotationEditor &) = delete;
    AnnotationEditor &operator=(const AnnotationEditor &) = delete;

    const PdfDocument &document() const { return m_document; }
    AnnotationThreads &threads() const { return *m_threads; }
    const QString &author() const { return m_author; }
    void setAuthor(const QString &author) { m_author = author; }
    // Held weakly; without one, edits happen without undo.
    UndoManager *undoManager() const { return m_undoManager; }
    void setUndoManager(UndoManager *manager);

    std::map<AnnotationKind, QColor> colors = defaultColors();
    double lineWidth = 2.0; // of ink strokes and shape borders
    std::function<void()> onChange;

    QColor color(AnnotationKind kind) const;

    // One annotation per page the selection's kept lines touch, in the order the pages first occur;
    // none when no line is kept. `kind` must be a markup kind.
    QList<PdfAnnotationObject> markup(AnnotationKind kind, const PdfViewSelection &selection);
    PdfAnnotationObject note(QPointF at, const PdfPage &page, const QString &text);
    // None unless a stroke has two points.
    std::optional<PdfAnnotationObject> ink(const QList<QList<QPointF>> &strokes, const PdfPage &page);
    // None for a drag shorter than 3 points. `kind` must be rectangle, oval, line or arrow.
    std::optional<PdfAnnotationObject> shape(AnnotationKind kind, QPointF from, QPointF to, const PdfPage &page);
    std::optional<PdfAnnotationObject> reply(const PdfAnnotationObject &parent, const QString &text);
    void setText(const QString &text, const PdfAnnotationObject &annotation);
    bool canRemove(const PdfAnnotationObject &annotation) const;
    // Removes the annotation with every reply below it.
    bool remove(const PdfAnnotationObject &annotation);

    // Every comment that is no reply, page by page in each page's order.
    QList<PdfAnnotationObject> comments() const;
    // The comment to select at a point: the topmost shown comment there, or the root of a reply there.
    std::optional<PdfAnnotationObject> hit(QPointF at, const PdfPage &page) const;
    // The first annotation of its reply chain; stops where the links loop.
    PdfAnnotationObject root(const PdfAnnotationObject &annotation) const;

    // The direction text runs along a line, in degrees: 0 right, 90 up, 180 left, 270 down; the
    // page's rotation when the line is too short to tell.
    static int orientation(const PdfViewSelection::Line &line, const PdfPage &page);

private:
    PdfAnnotationObject add(PdfAnnotationObject annotation, const PdfPage &page, const QString &name);
    // Runs `registrations` inside one named undo group, when there is an undo manager.
    void group(const QString &name, const std::function<void()> &registrations);
    void registerDetach(const PdfAnnotationObject &annotation, const QString &name);
    void registerRestore(AnnotationThreads::Detached record, const QString &name);
    void registerApply(const PdfAnnotationObject &annotation, const QString &text, const std::optional<QString> &rich,
                       const QString &undoText, const std::optional<QString> &undoRich);
    void apply(PdfAnnotationObject annotation, const QString &text, const std::optional<QString> &rich,
               const QString &undoText, const std::optional<QString> &undoRich);
    void changed() const;

    PdfDocument m_document;
    std::shared_ptr<AnnotationThreads> m_threads;
    QString m_author;
    QPointer<UndoManager> m_undoManager;
    const Clock &m_clock;
    // Undo actions may outlive the editor; they do nothing once it is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
