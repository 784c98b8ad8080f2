#pragma once
// A small, complete PDF file written from scratch, for samples made in memory.

#include <QByteArray>
#include <QList>

namespace PDFBytes {

// A file whose object n (from 1) has the body bodies[n-1], with one classic cross-reference
// table and the trailer "<< /Size n+1 /Root 1 0 R" + trailerExtra + " >>".
QByteArray file(const QList<QByteArray> &bodies, const QByteArray &trailerExtra = {});

} // namespace PDFBytes
