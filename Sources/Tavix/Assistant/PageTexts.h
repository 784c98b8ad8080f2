#pragma once
// The text of every page of a PDF as the assistant sends it: each page's segments in reading
// order, one line feed between each two. Reads the file without text recognition; safe off the
// GUI thread.

#include <TavixClaude/PageMarkers.h>

#include <QList>
#include <QString>

namespace PageTexts {

// One entry per page, 1-based; a page without a text layer has an empty text. Empty when the
// file cannot be read as a PDF.
QList<PageText> read(const QString &path);

} // namespace PageTexts
