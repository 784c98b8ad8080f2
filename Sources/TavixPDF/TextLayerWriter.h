#pragma once
// The writing half of the text layer: the recognised lines of scanned pages drawn as invisible
// Helvetica text on overlay pages, appended to the file's own pages as a form XObject flagged
// /TavixOCR in one incremental update (the file's bytes stay an exact prefix), and the new file
// checked before anyone writes it to disk.

#include <TavixPDF/TextLayerRecognition.h>

#include <QByteArray>
#include <QList>
#include <functional>
#include <map>
#include <optional>
#include <utility>

class PdfDrawing;

namespace TextLayer {

struct Result {
    QByteArray data;        // the new file (the old bytes unchanged when no page got lines)
    QList<int> recognized;  // pages that received a layer, ascending
    QList<int> empty;       // pages whose recognition found no lines, in the order read
};

// Overlay page index → the index of the file's page it belongs on.
using PageMap = std::map<int, int>;

// Recognises `pages` of the file `bytes` (a full save: one classic cross-reference table, not
// encrypted, no earlier update) and writes the layer. progress(k) is told how many of the listed
// pages are done and cancels by answering false: then there is no result. Throws Failure or the
// PDF syntax layer's PDFBytes::Failure; on any failure nothing is produced.
std::optional<Result> make(const QByteArray &bytes, const QList<int> &pages, const std::function<bool(int)> &progress);

// One overlay page per entry, with the page's media box, carrying its lines as invisible text;
// none when no drawing could be made.
std::optional<QByteArray> overlay(const QList<std::pair<PdfPage, QList<Line>>> &pages);

// Draws lines as invisible text (mode 3, set first) on a page drawn in display space, y up, of
// the given height: each line's text spread over its box's width, its middle on the box's middle.
void drawLines(PdfDrawing &drawing, const QList<Line> &lines, double height);

// The base bytes with one incremental update that draws each overlay page's content on its base
// page through a form named "TavixOCR" (or "TavixOCR1", … when the name is taken).
QByteArray append(const QByteArray &overlay, const QByteArray &base, const PageMap &map);

// Checks written bytes against the base: an exact prefix, the same pages and annotation counts,
// and the own layer showing text on every page of `pages`. Throws the first Failure found.
void verify(const QByteArray &data, const QByteArray &base, const QList<int> &pages);

} // namespace TextLayer
