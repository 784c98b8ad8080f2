#include "SyntheticInput.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace SyntheticInput {

namespace {

PdfViewMouse at(const PdfView &view, int page, QPointF point, int clickCount = 1, Qt::KeyboardModifiers modifiers = {})
{
    return PdfViewMouse{toView(view, page, point), clickCount, modifiers};
}

} // namespace

QPointF toView(const PdfView &view, int page, QPointF point) { return view.fromPage(point, page); }

void mouseDown(PdfView &view, int page, QPointF point, int clickCount, Qt::KeyboardModifiers modifiers)
{
    view.mouseDown(at(view, page, point, clickCount, modifiers));
}

void mouseDragged(PdfView &view, int page, QPointF point, Qt::KeyboardModifiers modifiers)
{
    view.mouseDragged(at(view, page, point, 1, modifiers));
}

void mouseUp(PdfView &view, int page, QPointF point, Qt::KeyboardModifiers modifiers)
{
    view.mouseUp(at(view, page, point, 1, modifiers));
}

void mouseMoved(PdfView &view, int page, QPointF point) { view.mouseMoved(at(view, page, point)); }

void drag(PdfView &view, int page, QPointF from, QPointF to, int steps)
{
    mouseDown(view, page, from);
    for (int i = 1; i <= steps; ++i)
        mouseDragged(view, page, from + (to - from) * (double(i) / steps));
    mouseUp(view, page, to);
}

void postRelease(PdfView &view, int page, QPointF point)
{
    QWidget *viewport = view.viewport();
    const QPointF local = toView(view, page, point);
    QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonRelease, local,
                                                          viewport->mapToGlobal(local), Qt::LeftButton,
                                                          Qt::NoButton, Qt::NoModifier));
}

bool key(PdfView &view, int qtKey, const QString &text, Qt::KeyboardModifiers modifiers)
{
    return view.keyDown(PdfViewKey{qtKey, text, modifiers});
}

bool escape(PdfView &view) { return key(view, Qt::Key_Escape, QStringLiteral("\x1b")); }

bool deleteKey(PdfView &view) { return key(view, Qt::Key_Backspace, QStringLiteral("\x08")); }

} // namespace SyntheticInput
