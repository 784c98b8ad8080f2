#pragma once

#include "PdfObject.h"
#include "PdfPage.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// A place in the document: a page and, where the destination gives it, the point to show at the
// top left (user space; a coordinate the destination leaves out is 0).
struct PdfDestination {
    int page = 0;
    std::optional<QPointF> point;
    bool operator==(const PdfDestination &) const = default;
};

// One link annotation of a page, reduced to what a viewer may follow: an in-document destination
// (/Dest, or a GoTo action) or the target of a URI action. Every other action (launching files,
// other documents, scripts, named actions, form submission) leaves both empty.
struct PdfLink {
    int objectNumber = 0;
    QRectF rect; // user space
    std::optional<PdfDestination> destination;
    QString uri; // as the file gives it; the viewer decides whether it may be opened
};

namespace PdfLinks {

// The link annotations of a page in /Annots order.
QList<PdfLink> of(const PdfPage &page);

// Resolves an explicit destination array, a named destination (name or string) or a destination
// dictionary; none when it leads to no page of the document.
std::optional<PdfDestination> destination(const PdfObject &target);
// Of an outline item: its /Dest, else (when that leads to no page) its GoTo action's /D.
std::optional<PdfDestination> destinationOf(const PdfObject &item);

} // namespace PdfLinks
