#pragma once
// The pages sent to the assistant, their marker lines, and the page-range field's parser.

#include <QList>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

// One sent page: its 1-based number in its PDF, the number the marker shows and answers cite.
struct PageText {
    qint64 number = 0;
    QString text;
    bool operator==(const PageText &) const = default;
};

namespace PageMarkers {

QString open(qint64 number);    // "=== TAVIX PAGE 7 ==="
QString earlier(qint64 number); // "=== EARLIER PAGE 7 ==="

// Each page with text besides white space as its marker line, a line feed and its untrimmed
// text; pages separated by one blank line. Empty when no page has text.
QString block(const QList<PageText> &pages, const std::function<QString(qint64)> &marker);

// "1-5, 8", "all" or "" against a PDF of `count` pages: the page numbers in ascending order, or
// nothing when the range is malformed.
std::optional<QList<qint64>> parse(QStringView range, qint64 count);

// Page text holding nothing but white space and line ends counts as no text.
bool isBlank(QStringView text);

} // namespace PageMarkers
