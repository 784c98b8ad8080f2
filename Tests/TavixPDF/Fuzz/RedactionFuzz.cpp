// libFuzzer target over the checks of a redacted copy that read bytes themselves: the file
// structure, each page's content with its census, stream decoding and inflating.
#include <TavixPDF/PDFBytesDocument.h>
#include <TavixPDF/RedactionChecks.h>
#include <TavixPDF/RedactionContent.h>

#include <cstdint>

using namespace Redaction;

namespace {

void census(const QByteArray &content)
{
    const Operators operators(content);
    operators.showsText();
    operators.textIsInvisible();
    operators.paints();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    census(input);
    if (const auto inflated = inflate(input, 1 << 20))
        census(*inflated);
    try {
        const PDFBytes::Document document = plainRevision(input);
        for (const auto &[number, entry] : document.offsets()) {
            try {
                decoded(document.object(number));
            } catch (const PDFBytes::Failure &) {
            }
        }
        try {
            checkObjects(document);
        } catch (const Failure &) {
        } catch (const PDFBytes::Failure &) {
        }
        const QList<PDFBytes::Page> pages = document.pages();
        for (const PDFBytes::Page &page : pages) {
            try {
                census(contents(page.dict, document));
            } catch (const PDFBytes::Failure &) {
            }
        }
        // Both sides of the page checks: every page marked, and none.
        Marks all;
        for (int i = 0; i < int(pages.size()); ++i)
            all[i] = {};
        for (const Marks &marks : {all, Marks()}) {
            try {
                checkPages(document, pages, marks);
            } catch (const Failure &) {
            }
        }
    } catch (const Failure &) {
    } catch (const PDFBytes::Failure &) {
    }
    return 0;
}
