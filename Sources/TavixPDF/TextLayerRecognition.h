#pragma once
// The recognition half of the text layer: a page rendered and recognised as lines to be written
// as invisible text, the removal of lines that repeat text stamped on a scan, and the recognition
// pass over the pages that need a layer.

#include <TavixCore/Book.h>

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class PdfDocument;
class PdfPage;

namespace TextLayer {

// One recognised line; the box in points in the page's display space, from its top-left corner.
struct Line {
    QString text;
    Box box;
    double fontSize = 0;
    friend bool operator==(const Line &, const Line &) = default;
};

struct Failure {
    enum class Kind { annotationsChanged, noText, overlayShape, unreadable, pageCountChanged, notAPrefix, stalled };
    Kind kind;
    int page = -1;  // annotationsChanged, noText
    QString shape;  // overlayShape
    friend bool operator==(const Failure &, const Failure &) = default;
};

// The page drawn in display space at 200 pixels per inch and recognised; no lines when it is
// empty, too large (over 39,999,999 pixels) or cannot be drawn.
QList<Line> recognize(const PdfPage &page);

// Page reads that recognition gave up over the life of the process, and whether recognition has
// stalled for good.
int lostReads();
bool recognitionStalled();

// The boxes of a page's text lines in display space.
QList<Box> stampBoxes(const PdfPage &page);
// The lines not covered (at least half their area) by the stamp boxes grown by 2 points.
QList<Line> withoutStamp(const QList<Line> &lines, const QList<Box> &stamp);

struct Recognized {
    QList<std::pair<int, QList<Line>>> overlays; // pages that got lines, in the order read
    QList<int> empty;                            // pages whose recognition found no lines
};

// Recognises the given pages in order, dropping from stamped scans what their stamped text
// already says. progress(k) is called after the k-th page (1-based) and stops the pass by
// answering false: then nothing is returned. Throws Failure stalled when a page read of this pass
// was given up (pages lost by other work at the same time do not count).
std::optional<Recognized> recognizePages(const PdfDocument &document, const QList<int> &pages,
                                         const std::function<bool(const PdfPage &)> &isStampedScan,
                                         const std::function<bool(int)> &progress);

} // namespace TextLayer
