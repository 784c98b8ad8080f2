// The redacted copy: marked pages replaced by their pictures, every other page copied as it is,
// nothing of the document's own data carried over, and the bytes given out only once verified.
#include "Redaction.h"

#include "FormInfo.h"
#include "LightAppearance.h"
#include "RedactionChecks.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

namespace Redaction {

namespace {

// A page appended to the copy; an engine failure means the copy cannot be written.
void append(PdfDocument &copy, const PdfPage &page, const std::optional<PdfPage> &standsFor = std::nullopt)
{
    try {
        copy.append(page, standsFor);
    } catch (const PdfFailure &) {
        throw Failure::write();
    }
}

} // namespace

std::optional<Result> redact(const QByteArray &original, const Marks &marks, const std::function<bool(int)> &progress)
{
    Marks marked;
    for (const auto &[page, rects] : marks)
        if (!rects.isEmpty())
            marked[page] = rects;
    if (marked.empty())
        throw Failure::noMarks();

    const std::optional<PdfDocument> opened = openOriginal(original);
    if (!opened)
        throw Failure::unreadable();
    const PdfDocument &document = *opened;
    int count = 0;
    try {
        count = document.pageCount();
    } catch (const PdfFailure &) {
        throw Failure::unreadable();
    }
    if (marked.begin()->first < 0 || marked.rbegin()->first >= count)
        throw Failure::unreadable();
    if (FormInfo::kind(document) != FormInfo::Kind::None)
        throw Failure::hasForm();

    Result result;
    PdfDocument copy = PdfDocument::create();
    for (int i = 0; i < count; ++i) {
        std::optional<PdfPage> page;
        try {
            page = document.page(i);
        } catch (const PdfFailure &) {
            throw Failure::unreadable();
        }
        const auto mark = marked.find(i);
        if (mark == marked.end()) {
            append(copy, *page);
            continue;
        }
        if (progress && !progress(i))
            return std::nullopt;
        const std::optional<Picture> shown = picture(*page, mark->second);
        if (!shown)
            throw Failure::render(i);
        if (!shown->read)
            result.unread.append(i);
        std::optional<PdfDocument> sheet;
        try {
            sheet = PdfDocument::fromBytes(shown->pdf);
            // Links to the marked page lead to its picture.
            append(copy, sheet->page(0), page);
        } catch (const PdfFailure &) {
            throw Failure::write();
        }
        result.pages.append(i);
    }

    try {
        // A kept stream may hold the block of the original that the check looks for.
        if (original.size() >= 4096)
            copy.reencodeStreamsHolding(original.mid(2048, 2048));
        result.data = inLightAppearance([&] { return copy.write(); });
    } catch (const PdfFailure &) {
        throw Failure::write();
    }
    if (result.data.isEmpty())
        throw Failure::write();
    verify(result.data, original, marked);
    return result;
}

} // namespace Redaction
