#pragma once
// Page text extraction: every page of a PDF as positioned runs of text (one PageInput per page),
// and which pages are pictures without usable text. Holds no state and writes nothing.

#include <TavixCore/Book.h>

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <thread>

class PdfDocument;
class PdfPage;
class PdfPageText;
struct PdfTextLine;

struct PDFExtractor {
    struct Result {
        QList<PageInput> pages;     // one per page the document could return, in page order
        QList<int> imageOnlyPages;  // pictures without text, ascending
        QList<int> crowdedPages;    // left out: more text than a page may hold, ascending
        friend bool operator==(const Result &, const Result &) = default;
    };

    // Pages read between two openings of the file.
    static constexpr int pagesPerOpening = 100;
    // Openings of the file in one reading at most: each one reads the file's cross-reference table
    // and page tree again, which grow with the pages, so a long document is read in larger shares.
    static constexpr int mostOpenings = 50;
    // Threads reading shares of a long document side by side, each with an opening of its own.
    static constexpr int mostReaders = 8;

    using OnPage = std::function<void(const QList<PageInput> &pages, const QList<int> &imageOnlyPages)>;

    // What reads the pages that are pictures: how many it reads side by side, a thread for one of
    // them, and the reading of one page. Handed to `read` by the callers that want pictures read,
    // so that a program reading text alone links no picture code.
    struct Recognition {
        int (*width)();
        std::thread (*thread)(std::function<void()> body);
        QList<TextSegment> (*recognize)(const PdfPage &page);
    };
    // The program's text recognition (PageOCR's children, `recognize`).
    static const Recognition recognition;

    // Reads every page of `document`. With `fresh`, the file at that path is opened again every
    // `perOpening` pages (or every page count ÷ `mostOpenings`, when that is more) and read instead
    // while it is still the same file as the document's (otherwise `document` is read). `ocr` has
    // pages that are pictures recognised; without it they stay unread. Shares of more than one
    // opening are read side by side.
    // `onPage` is called after every page added, in page order, on this thread.
    // A locked document gives an empty result. `stop` is asked before each page; once it answers
    // true, the pages read so far are returned.
    static Result read(const PdfDocument &document, const Recognition *ocr, const std::optional<QString> &fresh,
                       int perOpening, const OnPage &onPage, const std::function<bool()> &stop = {});
    // Opens the file and reads it without reopening; nothing when it does not open as a PDF.
    static std::optional<Result> read(const QString &path, const Recognition *ocr);

    // True only when the file opens as a PDF that needs a password.
    static bool isLocked(const QString &path);

    // The page's text runs; `crop` is the crop box in user space. Boxes are in points from the
    // top left of the crop box, y down.
    static QList<TextSegment> segments(const PdfPage &page, const QRectF &crop);
    // The same from a page text already read.
    static QList<TextSegment> segments(const PdfPageText &text, const QRectF &crop);
    // A line written more than 10 degrees away from both axes: a watermark or a stamp laid over
    // the page, never running text. Segments leave such lines out.
    static bool isSlanted(const PdfTextLine &line);
    static bool showsSlantedText(const PdfPageText &text);

    // Ligature characters and the letters that replace them in segment text.
    static const QHash<QChar, QString> &ligatures();

    // Text recognition of one page drawn as it is shown: its lines with boxes from the top left of
    // the shown page (the crop box turned by the page's rotation), y down, straightened; empty
    // when nothing was recognised. A page read this way is as wide and high as it is shown.
    static QList<TextSegment> recognize(const PdfPage &page);
};
