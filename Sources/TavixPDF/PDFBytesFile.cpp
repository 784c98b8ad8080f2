/*
 * Builds a whole PDF in one buffer, noting where each object starts so that the table after them
 * can point back.
 */
#include "PDFBytesFile.h"

namespace PDFBytes {

QByteArray file(const QList<QByteArray> &bodies, const QByteArray &trailerExtra)
{
    QByteArray out = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    // Each entry fills 20 bytes: ten offset digits, five generation digits, the separators, "n"
    // and a two-byte line end.
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n\r\n";
    out += "trailer\n<< /Size " + QByteArray::number(bodies.size() + 1) + " /Root 1 0 R" + trailerExtra
        + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace PDFBytes
