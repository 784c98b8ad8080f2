#pragma once
// Turns a PDF into the book Read mode shows and speaks: page text (with recognition of picture
// pages when asked), layout analysis, figure and equation pictures, composition. Runs on the
// caller's thread, which must not be the main thread of a window.

#include <TavixCore/Book.h>
#include <TavixCore/ComposedBook.h>
#include <TavixCore/PictureLink.h>

#include <Pdf/PdfDocument.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

struct BookBuilder {
    struct Output {
        Book book;                      // figures and equations with pictures carry the picture's box
        ComposedBook composed;          // its pictures are `pictures`
        QList<int> imageOnlyPages;
        int pageCount = 0;              // pages read and analysed
        QMap<int, QByteArray> pictures; // PNG by block index

        // Pages of the document the extractor could not fetch (0-based): missing from the book;
        // those left out for holding more text than a page may are `crowdedPages` instead.
        QList<int> unfetchedPages;
        QList<int> crowdedPages;
        // Recognition passes of this build that were lost, or found no recognizer able to start.
        int lostRecognitions = 0;
        int unavailableRecognitions = 0;
        // True when the book may lack recognised text that a later build could have: such a book
        // is not to be kept in the book cache.
        bool recognitionIncomplete() const { return lostRecognitions > 0 || unavailableRecognitions > 0; }
    };

    using Progress = std::function<void(int done, int total)>;
    using Preview = std::function<void(const ComposedBook &)>;
    // Asked before each page: a build told to stop ends there and gives nothing.
    using Stop = std::function<bool()>;

    // A picture region: a figure or equation box on its page.
    struct Region {
        int page = 0;
        Box box;
        friend bool operator==(const Region &, const Region &) = default;
        friend size_t qHash(const Region &region, size_t seed = 0)
        {
            return qHashMulti(seed, region.page, region.box.x, region.box.y, region.box.width, region.box.height);
        }
    };
    using Picture = std::optional<std::pair<QByteArray, Box>>;
    // Pictures drawn by one build, so that the finished book does not draw again what its preview
    // drew: a region's picture depends only on its page and box.
    using Drawings = QHash<Region, Picture>;

    // Nothing when the document is locked or the build was stopped. `named` is the file the
    // document stands for.
    static std::optional<Output> build(const PdfDocument &document, const QString &named, bool ocr,
                                       double previewAfter, const Progress &progress, const Preview &preview,
                                       const Stop &stop = {});
    // Nothing when the file does not open as a PDF or is locked.
    static std::optional<Output> build(const QString &path, bool ocr, double previewAfter, const Progress &progress,
                                       const Preview &preview);

    static Output finish(const PdfDocument &document, const QList<PageInput> &pages, const QList<int> &scans,
                         const QString &url, PictureLink::Part part, int writers, Drawings *known = nullptr);
    // The pictures of `regions`, in order: those `known` holds taken from there, the others drawn
    // and added to it.
    static QList<Picture> drawn(const PdfDocument &document, const QString &url, const QList<Region> &regions,
                                const QSet<int> &scanned, int writers, Drawings *known);

    // Each worker draws a contiguous slice of the regions from its own copy of the file; nothing
    // when any worker could not open one.
    static std::optional<QList<Picture>> drawnApart(const PdfDocument &document, const QString &url,
                                                    const QList<Region> &regions, const QSet<int> &scanned,
                                                    int workers);

    // An unlocked in-memory copy of a document unlocked with a password; nothing for a file that
    // needs none.
    static std::optional<PdfDocument> unlockedCopy(const PdfDocument &document, const QString &file);
    static bool mayCache(const std::optional<PdfDocument> &document, const QString &file);
};
