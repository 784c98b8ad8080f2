#pragma once
// What a page of a redacted copy draws, read from the copy's bytes by our own reader: the page's
// content streams decoded, and a census of their operators.

#include "PDFBytesValue.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace PDFBytes { class Document; }

namespace Redaction {

// No decoded stream, and no page's whole content, is read past this many bytes.
constexpr qsizetype decodedLimit = qsizetype(256) << 20;

// The census of one content stream.
struct Operators {
    explicit Operators(const QByteArray &content);

    QSet<QString> drawn;        // names given to Do
    QHash<QString, int> counts; // how often each operator occurs
    QStringList modes;          // each Tr operand as written, "?" when not a number
    bool modeBeforeText = true; // every text-showing operator came after a Tr with a number
    bool unreadable = false;    // the content could not be read to its end

    bool showsText() const;
    // Text is drawn in mode 3 (invisible) only, set before any text was shown.
    bool textIsInvisible() const;
    bool paints() const;
};

// The content of a page given its own dictionary: each stream decoded and followed by a line feed.
// Throws PDFBytes::Failure: missing("Contents") when a stream is not a reference that decodes or
// the whole runs past decodedLimit, or the failure of reading an object.
QByteArray contents(const PDFBytes::Dict &page, const PDFBytes::Document &document);

// A stream's bytes with no filter, or with FlateDecode alone undone; none for any other filter.
std::optional<QByteArray> decoded(const PDFBytes::Object &object);

// zlib data inflated: the 2-byte header dropped, the checksum not tested; none when it is not
// complete DEFLATE data or inflates past `limit` bytes.
std::optional<QByteArray> inflate(const QByteArray &bytes, qsizetype limit = decodedLimit);

} // namespace Redaction
