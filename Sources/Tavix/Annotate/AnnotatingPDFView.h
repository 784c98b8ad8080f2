#pragma once

#include <PdfView/PdfView.h>

#include <Pdf/PdfAnnotation.h>
#include <TavixAnnotate/AnnotationKind.h>
#include <TavixAnnotate/MarkGrip.h>

#include <QMap>

#include <functional>
#include <memory>
#include <optional>

class AnnotationEditor;
class PreviewOverlay;
class QAction;
class QCursor;
class QMenu;

// The page view of a document window in Page mode: it turns mouse and keys into annotation work.
// With no tool it selects annotations; with a text-markup tool it marks the selected text; with a
// drawing tool it records a drag, shows its outline and has the editor make the annotation on
// release. In marking mode a drag marks an area for redaction, and the marks' grips move and
// resize them. It watches form fields filled in through it. It holds no reference to the
// document's model: it reaches the editor through `editor` at each use and reports through its
// callbacks, which its owner sets after making it.
class AnnotatingPDFView : public PdfView {
    Q_OBJECT
public:
    explicit AnnotatingPDFView(QWidget *parent = nullptr);
    ~AnnotatingPDFView() override;

    // Called with the new tool on every change of the tool, also when the view changes it itself.
    std::function<void(std::optional<AnnotationKind>)> onToolChange;
    // Called whenever the view selects or deselects an annotation with notification.
    std::function<void(const std::optional<PdfAnnotationObject> &)> onSelect;
    // The document's annotation editor, or none: then the view creates and removes nothing.
    std::function<AnnotationEditor *()> editor;

    // The chosen tool; none selects annotations.
    std::optional<AnnotationKind> tool() const;
    void setTool(std::optional<AnnotationKind> tool);

    // The area-marking mode for redaction; a tool and marking exclude each other. Switching it
    // either way abandons a drag in progress without reporting it.
    bool markingArea() const;
    void setMarkingArea(bool on);

    // Redaction marks: view state only, never written into the PDF. Rectangles in page space.
    struct RedactMark {
        QRectF rect;
        bool area = false; // dragged as an area; only those can be moved and resized
        bool operator==(const RedactMark &) const = default;
    };
    // Each page's marks (0-based page index) in the order they were added; the document's
    // commands keep no entry for a page without marks.
    using RedactMarks = QMap<int, QList<RedactMark>>;
    const RedactMarks &redactMarks() const;
    // Assigning keeps the marks drawn in place from then on (watchScrolling) and draws them.
    void setRedactMarks(const RedactMarks &marks);
    // The marks' rectangles without their flags, as the redacted copy takes them.
    QMap<int, QList<QRectF>> redactions() const;
    // Called when an area drag ends, with its page and the rectangle spanned (a click: empty).
    std::function<void(int page, const QRectF &rect)> onAreaMarked;
    // Called by "Remove Mark" with the page and the mark's index in that page's list.
    std::function<void(int page, int index)> onRemoveMark;

    // The marks of the visible pages in viewport coordinates, page by page.
    QList<QRectF> markFrames() const;
    void drawMarks();
    // Redraws the marks whenever the visible part of the document changes; once is enough.
    void watchScrolling();
    // What the marks are drawn in; nullptr until they first are.
    const PreviewOverlay *markOverlay() const;

    struct MarkAt {
        int page = 0;
        int index = 0;
        bool operator==(const MarkAt &) const = default;
    };
    // The mark under a viewport point, the one added last where marks overlap.
    std::optional<MarkAt> mark(QPointF viewPoint) const;
    struct GripAt {
        int page = 0;
        int index = 0;
        MarkGrip grip;
        QPointF pt; // page space
    };
    // The grip of an area mark under a viewport point, within 5 viewport points of the mark.
    std::optional<GripAt> markGrip(QPointF viewPoint) const;
    // "move", "left", "topRight" … as MarkGrip names them; anything else is the crosshair.
    static QCursor cursor(const QString &name);
    // The name of the cursor last chosen over the marks; empty until then.
    QString lastMarkCursor() const;

    // The context menu for a viewport point, not shown (the caller owns it): "Remove Mark" over
    // a mark, else empty.
    QMenu *menu(QPointF viewPoint);
    // "Remove Mark": reports the page and index the item carries.
    void removeMarkItem(const QAction *item);

    // Form fields filled in through the view. A widget is known by its page and object number.
    struct FormWidget {
        int page = 0;
        int object = 0;
        bool operator==(const FormWidget &) const = default;
    };
    // Called after every change of a form field made through the view.
    std::function<void()> onFormChange;
    // Starts reporting typing and choices (edits committed through the view, and the watched
    // choice changed once a pop-up closed); calling it again does nothing.
    void watchTyping();
    // The on-states of every button of the document, when the point is on a button; else none.
    std::optional<QList<bool>> formState(QPointF viewPoint) const;
    // Copies the widget's value to the other text and choice widgets of the same field name.
    void redrawOthers(const FormWidget &widget);
    // Reports a change of the pressed choice field since its value was last recorded.
    void checkChoice();
    // Records `widget` as the pressed choice field with its value now.
    void watchChoice(const FormWidget &widget);
    std::optional<FormWidget> pressedText() const;
    std::optional<std::pair<FormWidget, QString>> pressedChoice() const;

    // The selected annotation; one no longer on a page counts as none.
    std::optional<PdfAnnotationObject> selected() const;
    // Selects `annotation` (none deselects); `notify` reports it through onSelect.
    void select(const std::optional<PdfAnnotationObject> &annotation, bool notify);

    // The standard Delete action, routed here: removes the selected annotation when allowed, else beeps.
    QAction *deleteAction() const;
    void deleteSelected();
    // The validation pass: enables the Delete action exactly when it would remove something.
    void validateActions();

    void mouseDown(const PdfViewMouse &mouse) override;
    void mouseDragged(const PdfViewMouse &mouse) override;
    void mouseUp(const PdfViewMouse &mouse) override;
    void mouseMoved(const PdfViewMouse &mouse) override;
    bool keyDown(const PdfViewKey &key) override;

protected:
    // The refusal sound; a seam for tests.
    virtual void beep();
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Members;
    std::unique_ptr<Members> d;
};
