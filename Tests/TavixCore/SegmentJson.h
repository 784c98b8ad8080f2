#pragma once
// Pages and segments as JSON, for fixtures and the development tools:
//   segment: {"text": "…", "box": [x, y, width, height], "fontSize": 10}
//   page:    {"index": 0, "width": 612, "height": 792, "segments": [segment, …]}
//   document: {"pages": [page, …]}
// A bare array of segments is read as one page.

#include <TavixCore/Book.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace SegmentJson {

// The pages of a document, a page or a segment array; none with a message on malformed input.
std::optional<QList<PageInput>> readPages(const QByteArray &json, QString *error = nullptr);
std::optional<QList<PageInput>> readPagesFile(const QString &path, QString *error = nullptr);

QByteArray write(const QList<TextSegment> &segments);

} // namespace SegmentJson
