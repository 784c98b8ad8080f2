#include "TextLayerWriter.h"

#include "PageInk.h"
#include "TextLayerPages.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

#include <algorithm>

namespace TextLayer {

namespace {

Failure failure(Failure::Kind kind, int page = -1)
{
    return Failure{kind, page, {}};
}

PdfDocument opened(const QByteArray &bytes)
{
    try {
        PdfDocument document = PdfDocument::fromBytes(bytes);
        // A file the engine had to rebuild is not the file that was written.
        if (document.wasRepaired())
            throw failure(Failure::Kind::unreadable);
        return document;
    } catch (const PdfFailure &) {
        throw failure(Failure::Kind::unreadable);
    }
}

bool showsOwnText(const PdfDocument &document, int p)
{
    if (p < 0 || p >= document.pageCount())
        return false;
    const PdfPage page = document.page(p);
    return !page.text().string().trimmed().isEmpty() && PageInk::measure(page, displayTransform(page)).own;
}

} // namespace

std::optional<Result> make(const QByteArray &bytes, const QList<int> &pages, const std::function<bool(int)> &progress)
{
    std::optional<PdfDocument> document;
    try {
        document = PdfDocument::fromBytes(bytes);
    } catch (const PdfFailure &) {
        throw failure(Failure::Kind::unreadable);
    }

    const auto pass = recognizePages(
        *document, pages, [](const PdfPage &page) { return pictureText(page).kind == PictureText::Kind::stamped; },
        progress);
    if (!pass)
        return std::nullopt;
    if (pass->overlays.isEmpty())
        return Result{bytes, {}, pass->empty};

    QList<std::pair<PdfPage, QList<Line>>> drawn;
    PageMap map;
    QList<int> recognized;
    try {
        for (const auto &[p, lines] : pass->overlays) {
            map[int(drawn.size())] = p;
            drawn.append({document->page(p), lines});
            recognized.append(p);
        }
    } catch (const PdfFailure &) {
        throw failure(Failure::Kind::unreadable);
    }
    const std::optional<QByteArray> overlayBytes = overlay(drawn);
    if (!overlayBytes)
        throw failure(Failure::Kind::unreadable);

    QByteArray data = append(*overlayBytes, bytes, map);
    verify(data, bytes, recognized);
    std::sort(recognized.begin(), recognized.end());
    return Result{std::move(data), recognized, pass->empty};
}

void verify(const QByteArray &data, const QByteArray &base, const QList<int> &pages)
{
    if (!(base.size() < data.size() && data.startsWith(base)))
        throw failure(Failure::Kind::notAPrefix);
    const PdfDocument written = opened(data);
    const PdfDocument before = opened(base);
    try {
        const int count = written.pageCount();
        if (count != before.pageCount())
            throw failure(Failure::Kind::pageCountChanged);
        for (int i = 0; i < count; ++i)
            if (written.page(i).annotations().size() != before.page(i).annotations().size())
                throw failure(Failure::Kind::annotationsChanged, i);
        for (const int p : pages)
            if (!showsOwnText(written, p))
                throw failure(Failure::Kind::noText, p);
    } catch (const PdfFailure &) {
        throw failure(Failure::Kind::unreadable);
    }
}

} // namespace TextLayer
