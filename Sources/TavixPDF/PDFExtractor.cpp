#include "PDFExtractor.h"

#include "TextLayerPages.h"

#include <Foundation/Files.h>
#include <Foundation/Text.h>
#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Tells whether the file at a path is still the one that was read: same file, size and time.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;

    static std::optional<FileIdentity> of(const QString &path)
    {
        struct stat st;
        if (::stat(Files::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }

    friend bool operator==(const FileIdentity &a, const FileIdentity &b)
    {
        return a.device == b.device && a.inode == b.inode && a.size == b.size
            && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
    }
};

// The file opened again, when it is provably the file the caller's document came from.
std::optional<PdfDocument> reopen(const QString &path, const std::optional<FileIdentity> &first,
                                  const PdfDocument &document, int pageCount)
{
    if (!first || FileIdentity::of(path) != first)
        return std::nullopt;
    try {
        PdfDocument again = PdfDocument::reopen(path, document);
        if (again.isEncrypted() || again.isLocked() || again.pageCount() != pageCount || FileIdentity::of(path) != first)
            return std::nullopt;
        return again;
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

qsizetype characterCount(const QList<TextSegment> &segments)
{
    qsizetype n = 0;
    for (const TextSegment &s : segments)
        n += Text::graphemeCount(s.text);
    return n;
}

} // namespace

PDFExtractor::Result PDFExtractor::read(const PdfDocument &document, bool ocr, const std::optional<QString> &fresh,
                                        int perOpening, const OnPage &onPage, const std::function<bool()> &stop)
{
    Result result;
    if (document.isLocked())
        return result;
    std::optional<FileIdentity> first;
    if (fresh)
        first = FileIdentity::of(*fresh);
    int count = 0;
    try {
        count = document.pageCount();
    } catch (const PdfFailure &) {
    }
    PdfDocument inUse = document;
    const int every = perOpening > 0 ? std::max(perOpening, (count + mostOpenings - 1) / mostOpenings) : 0;

    for (int i = 0; i < count; ++i) {
        if (stop && stop())
            break;
        if (fresh && every > 0 && i % every == 0)
            inUse = reopen(*fresh, first, document, count).value_or(document);

        std::optional<PdfPage> page;
        try {
            page = inUse.page(i);
        } catch (const PdfFailure &) {
            continue;
        }
        // A page with more text than a page may hold is left out, to be named as not read.
        try {
            (void)page->text();
        } catch (const PdfFailure &failure) {
            if (failure.kind == PdfFailure::Kind::tooMuchText) {
                result.crowdedPages.append(i);
                continue;
            }
        }
        const QRectF crop = page->cropBox();
        QList<TextSegment> segments = PDFExtractor::segments(*page, crop);
        QSizeF size = crop.size();

        // Recognised lines lie on the page as it is shown, and so does the page that holds them.
        auto recognizeInstead = [&] {
            QList<TextSegment> recognized = recognize(*page);
            if (recognized.isEmpty())
                return;
            segments = std::move(recognized);
            size = page->geometry().displaySize();
        };
        // A page whose only text is a watermark is a page of text with nothing to read.
        const auto showsText = [&] {
            try {
                return !segments.isEmpty() || showsSlantedText(page->text());
            } catch (const PdfFailure &) {
                return false;
            }
        };
        if (showsText()) {
            if (ocr || characterCount(segments) <= 400) {
                const TextLayer::PictureText kind = TextLayer::pictureText(*page);
                if (kind == TextLayer::PictureText::stamped(false)) {
                    result.imageOnlyPages.append(i);
                    if (ocr)
                        recognizeInstead();
                } else if (ocr && kind.kind != TextLayer::PictureText::Kind::text) {
                    recognizeInstead();
                }
            }
        } else if (!TextLayer::paintsNothing(*page)) {
            result.imageOnlyPages.append(i);
            if (ocr)
                recognizeInstead();
        }

        result.pages.append({i, size.width(), size.height(), std::move(segments)});
        if (onPage)
            onPage(result.pages, result.imageOnlyPages);
    }
    return result;
}

std::optional<PDFExtractor::Result> PDFExtractor::read(const QString &path, bool ocr)
{
    try {
        const PdfDocument document = PdfDocument::open(path);
        return read(document, ocr, std::nullopt, pagesPerOpening, {});
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

bool PDFExtractor::isLocked(const QString &path)
{
    try {
        return PdfDocument::open(path).isLocked();
    } catch (const PdfFailure &) {
        return false;
    }
}
