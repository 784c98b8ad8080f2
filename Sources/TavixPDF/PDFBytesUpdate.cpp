#include "PDFBytesUpdate.h"

#include "PDFBytesDocument.h"

#include <map>

namespace PDFBytes {

namespace {

QByteArray padded(qint64 value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

} // namespace

QByteArray update(const Document &document, const QList<Written> &objects, qint64 size)
{
    QByteArray out = document.bytes();
    if (out.isEmpty() || (out.back() != '\n' && out.back() != '\r'))
        out += '\n';

    std::map<qint64, Document::Entry> written; // a later copy of a number wins
    for (const Written &object : objects) {
        written[object.number] = Document::Entry{out.size(), object.generation};
        out += QByteArray::number(object.number) + ' ' + QByteArray::number(object.generation) + " obj\n";
        out += object.body;
        out += "\nendobj\n";
    }

    const qint64 xref = out.size();
    out += "xref\n";
    for (auto run = written.begin(); run != written.end();) {
        auto end = std::next(run);
        qint64 count = 1;
        while (end != written.end() && end->first == run->first + count) {
            ++end;
            ++count;
        }
        out += QByteArray::number(run->first) + ' ' + QByteArray::number(count) + '\n';
        // Entries are 20 bytes while offsets fit ten digits and generations five; wider
        // numbers are written whole rather than cut.
        for (auto it = run; it != end; ++it)
            out += padded(it->second.offset, 10) + ' ' + padded(it->second.generation, 5) + " n\r\n";
        run = end;
    }

    Dict trailer;
    trailer.set(QStringLiteral("Size"), Value::number(QString::number(std::max(size, document.size()))));
    for (const char *key : {"Root", "Info", "ID"})
        if (const auto value = document.trailer().get(QLatin1StringView(key)))
            trailer.set(QLatin1StringView(key), value);
    trailer.set(QStringLiteral("Prev"), Value::number(QString::number(document.startxref())));

    out += "trailer\n";
    write(Value::dictionary(trailer), out);
    out += "\nstartxref\n";
    out += QByteArray::number(xref);
    out += "\n%%EOF\n";
    return out;
}

} // namespace PDFBytes
