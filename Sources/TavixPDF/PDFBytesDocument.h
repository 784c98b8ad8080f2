#pragma once
// A PDF file opened at the byte level: one classic cross-reference table and its trailer.
// Files with cross-reference streams, encryption or earlier updates are refused.

#include "PDFBytesFailure.h"
#include "PDFBytesValue.h"

#include <QByteArray>
#include <QList>

#include <map>
#include <optional>

namespace PDFBytes {

struct Page {
    qint64 number = 0;
    qint64 generation = 0;
    Dict dict;      // as in the file
    Dict inherited; // effective Resources, MediaBox, CropBox, Rotate, in that order
};

class Document {
public:
    struct Entry {
        qint64 offset = 0;
        qint64 generation = 0;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    explicit Document(const QByteArray &bytes); // throws Failure

    // The number after the last "startxref" within the final 2048 bytes.
    static std::optional<qint64> lastStartxref(const QByteArray &bytes);

    const QByteArray &bytes() const { return m_bytes; }
    const std::map<qint64, Entry> &offsets() const { return m_offsets; }
    const Dict &trailer() const { return m_trailer; }
    qint64 startxref() const { return m_startxref; }

    Object object(qint64 number) const;                                     // throws Failure
    std::optional<Value> resolve(const std::optional<Value> &value) const;  // throws Failure
    qint64 size() const;
    QList<Page> pages() const; // throws Failure

private:
    Object readObject(qint64 number, QList<qint64> &reading) const;

    QByteArray m_bytes;
    std::map<qint64, Entry> m_offsets;
    Dict m_trailer;
    qint64 m_startxref = 0;
};

} // namespace PDFBytes
