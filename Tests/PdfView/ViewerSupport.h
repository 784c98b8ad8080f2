#pragma once
// Shared by the development viewers: keys, waiting for drawn tiles, grabbing the screen and the
// scroll benchmark. Not part of the product.

#include <PdfView/PdfView.h>

#include <QImage>
#include <QString>

#include <functional>

class QKeyEvent;

void say(const QString &line);

// The page view with the viewers' keys: Ctrl++ / Ctrl+- zoom, Ctrl+0 fits the width, Ctrl+1 …
// Ctrl+5 the five layouts.
class ViewerView : public PdfView {
public:
    using PdfView::PdfView;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
// Calls `then` once the window is on screen and every tile it shows has been drawn.
void whenDrawn(PdfView *view, std::function<void()> then);
// The part of `page` on screen, grabbed from the X screen.
QImage grabShownPage(PdfView &view, int page);
// Pixels of two images of one size whose channels differ by more than 2.
qint64 differingPixels(const QImage &a, const QImage &b);
// Runs the application's scroll benchmark on the view, its lines on standard output; runs the event loop.
int benchScroll(PdfView &view);
