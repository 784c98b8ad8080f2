#pragma once
// Mouse and key input for the checks, handed straight to the page view's public handlers, never
// through the window's event queue, except a release that a check posts on purpose. Places are
// page points in the page's user space (PDF points, y up), pages 0-based.

#include <PdfView/PdfView.h>

#include <QPointF>

namespace SyntheticInput {

// A page point in the view's viewport coordinates.
QPointF toView(const PdfView &view, int page, QPointF point);

void mouseDown(PdfView &view, int page, QPointF point, int clickCount = 1, Qt::KeyboardModifiers modifiers = {});
void mouseDragged(PdfView &view, int page, QPointF point, Qt::KeyboardModifiers modifiers = {});
void mouseUp(PdfView &view, int page, QPointF point, Qt::KeyboardModifiers modifiers = {});
void mouseMoved(PdfView &view, int page, QPointF point);
// A press at `from`, `steps` drags on the straight line to `to`, and the release there.
void drag(PdfView &view, int page, QPointF from, QPointF to, int steps = 4);

// A left-button release posted to the viewport's event queue at a page point.
void postRelease(PdfView &view, int page, QPointF point);

// A key: true when the view used it. Escape is Qt::Key_Escape; Delete is Qt::Key_Backspace.
bool key(PdfView &view, int qtKey, const QString &text = {}, Qt::KeyboardModifiers modifiers = {});
bool escape(PdfView &view);
bool deleteKey(PdfView &view);

} // namespace SyntheticInput
