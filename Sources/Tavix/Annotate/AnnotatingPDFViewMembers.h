#pragma once

// Internal to the annotating view: its state, shared by the files that implement it.

#include "AnnotatingPDFView.h"
#include "PreviewOverlay.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfForms.h>
#include <TavixAnnotate/ToolGesture.h>

#include <QHash>
#include <QMetaObject>

struct AnnotatingPDFView::Members {
    explicit Members(AnnotatingPDFView *view) : q(view) {}

    AnnotatingPDFView *q;
    std::optional<AnnotationKind> tool;
    std::optional<PdfAnnotationObject> selected;
    std::optional<ToolGesture> gesture;
    int gesturePage = -1;
    std::optional<PreviewOverlay> overlay;
    QAction *deleteAction = nullptr;
    // The document whose annotation changes this view watches for the selection's sake.
    std::optional<PdfDocument> watched;
    int listener = 0;

    // Marking areas: an area drag (areaPage >= 0) or a mark drag, never both.
    bool markingArea = false;
    int areaPage = -1;
    QPointF areaStart, areaEnd;
    struct MarkDrag {
        int page = 0;
        int index = 0;
        MarkGrip grip;
        QPointF start; // page point of the press
        QRectF was;    // the mark's rectangle at the press
    };
    std::optional<MarkDrag> markDrag;
    RedactMarks redactMarks;
    std::optional<PreviewOverlay> markOverlay;
    QList<QMetaObject::Connection> scrollWatch;
    QString lastMarkCursor;

    // Form fields.
    QList<QMetaObject::Connection> typingWatch;
    std::optional<FormWidget> pressedText;
    std::optional<std::pair<FormWidget, QString>> pressedChoice;
    // The button states at a press, compared after the release (a button toggles on release).
    std::optional<QList<bool>> pressedButtons;
    QPointF pressPoint;
    struct FieldIndex {
        PdfDocument document;
        QHash<QString, QList<FormWidget>> byName;
    };
    std::optional<FieldIndex> fieldIndex;

    static QRectF spanned(QPointF a, QPointF b) { return QRectF(a, b).normalized(); }
    AnnotationEditor *currentEditor() const { return q->editor ? q->editor() : nullptr; }
    PreviewOverlay &previewOverlay()
    {
        if (!overlay)
            overlay.emplace(q->viewport(), std::nullopt, true);
        return *overlay;
    }
    bool gestureOnPage() const { return gesture && gesturePage >= 0 && gesturePage < q->pageCount(); }
    bool selectionHasText() const { return !q->text(q->currentSelection()).isEmpty(); }

    void watch();
    void showSelection();
    bool canRemoveSelected() const;
    void applyMarkup(AnnotationKind kind);
    void drawPreview();
    QColor colour(AnnotationKind kind) const;
    void pressToSelect(const PdfViewMouse &mouse);
    void release(const ToolGesture &gesture, int page);
    void updateCursor();

    // Marking (AnnotatingPDFViewMarks.cpp).
    bool marking() const { return markingArea && !tool; }
    bool dragging() const { return areaPage >= 0 || markDrag; }
    PreviewOverlay &marksOverlay();
    void abandonDrags();
    void pressToMark(const PdfViewMouse &mouse);
    void dragMark(const PdfViewMouse &mouse);
    void releaseMark(const PdfViewMouse &mouse);
    std::optional<QRectF> draggedRect(QPointF viewPoint) const;
    void hoverMarks(QPointF viewPoint);
    QRectF cropBox(int page) const;

    // Forms (AnnotatingPDFViewForms.cpp).
    void pressForm(const PdfViewMouse &mouse);
    void releaseForm(const PdfViewMouse &mouse);
    void fieldEdited();
    std::optional<PdfFieldInfo> field(const FormWidget &widget) const;
    QString fieldName(const FormWidget &widget) const;
    const QList<FormWidget> &sameNamed(const QString &name);
    void reportFormChange() const;
};
