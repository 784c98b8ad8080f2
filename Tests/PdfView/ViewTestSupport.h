#pragma once

#include "../Pdf/PdfTestSupport.h"

#include <PdfView/PdfView.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// Runs the event loop until `done` holds or 30 s have passed (work on other threads, not a timer).
inline bool waitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// A content stream writing `lines` in Helvetica 20, the first baseline at y 150, 50 points apart.
inline QByteArray textContent(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (int i = 0; i < lines.size(); ++i)
        out += "BT /F1 20 Tf 20 " + QByteArray::number(150 - 50 * i) + " Td (" + lines[i] + ") Tj ET\n";
    return out;
}

// Sizes `view` to `width` × `height` viewport pixels without frame or scroll bars, gap 8, scale 1,
// gives it the document and shows it.
inline void showView(PdfView &view, const PdfDocument &document, int width = 400, int height = 300)
{
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(width, height);
    view.setPageGap(8);
    view.setDocument(document);
    view.show();
    QCoreApplication::processEvents();
}
