#include "PDFBytesUpdate.h"

#include "PDFBytesDocument.h"

#include <iterator>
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

    // A run of written numbers goes on over numbers the old table lists in use, repeating their
    // entries: the engine looks for each object among a table's pieces one after another, so an
    // update of every other object (the pages of a flat tree) written piece by piece took time
    // growing with the square of the pages to open. A free or unlisted number ends the run.
    const std::map<qint64, Document::Entry> &old = document.offsets();
    const auto listedBetween = [&old](qint64 from, qint64 to) { // all of from + 1 … to − 1
        return std::distance(old.upper_bound(from), old.lower_bound(to)) == to - from - 1;
    };
    const qint64 xref = out.size();
    out += "xref\n";
    for (auto run = written.begin(); run != written.end();) {
        auto end = std::next(run);
        auto last = run;
        while (end != written.end() && listedBetween(last->first, end->first))
            last = end++;
        out += QByteArray::number(run->first) + ' ' + QByteArray::number(last->first - run->first + 1) + '\n';
        // Entries are 20 bytes while offsets fit ten digits and generations five; wider
        // numbers are written whole rather than cut.
        for (qint64 number = run->first; number <= last->first; ++number) {
            const auto mine = written.find(number);
            const Document::Entry &entry = mine != written.end() ? mine->second : old.at(number);
            out += padded(entry.offset, 10) + ' ' + padded(entry.generation, 5) + " n\r\n";
        }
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
