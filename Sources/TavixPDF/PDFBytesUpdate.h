#pragma once
// Appending one incremental update: new or replaced objects, a classic cross-reference
// section for exactly those, and a trailer pointing back. The old bytes stay an exact prefix.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace PDFBytes {

class Document;

struct Written {
    qint64 number = 0;
    qint64 generation = 0;
    QByteArray body; // everything between the header line and "endobj"
};

// size: the smallest /Size the appended objects need.
QByteArray update(const Document &document, const QList<Written> &objects, qint64 size);

} // namespace PDFBytes
