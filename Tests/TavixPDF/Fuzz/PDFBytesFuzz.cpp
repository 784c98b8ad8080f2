// libFuzzer target over the PDF syntax layer: open a file, read every object, write each value
// back and read it again, list the pages and widgets, tokenise every stream, append an update
// that writes the pages back.
#include <TavixPDF/FormRepairText.h>
#include <TavixPDF/FormRepairWidgets.h>
#include <TavixPDF/PDFBytesDocument.h>
#include <TavixPDF/PDFBytesLexer.h>
#include <TavixPDF/PDFBytesUpdate.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace PDFBytes;

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken property: %s\n", what);
        std::abort();
    }
}

void tokenise(const QByteArray &stream)
{
    Lexer lexer{stream, 0, false};
    qsizetype last = -1;
    while (lexer.contentToken()) {
        require(lexer.position > last, "content tokens advance");
        last = lexer.position;
    }
}

void readBack(const Value &value)
{
    const QByteArray written = bytes(value);
    Lexer lexer{written, 0, false};
    try {
        require(lexer.value() == value, "a value written and read again is the same value");
    } catch (const Failure &) {
        require(false, "a written value reads again");
    }
    FormRepair::text(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    tokenise(input);
    try {
        const Document document(input);
        for (const auto &[number, entry] : document.offsets()) {
            try {
                const Object object = document.object(number);
                readBack(object.value);
                if (object.stream)
                    tokenise(*object.stream);
            } catch (const Failure &) {
            }
        }
        // The pages written back the way a page edit does: several objects, in runs and apart.
        QList<Written> written{Written{1, 0, "null"}};
        try {
            for (const Page &page : document.pages()) {
                readBack(Value::dictionary(page.inherited));
                if (written.size() < 8)
                    written.append(Written{page.number, page.generation, bytes(Value::dictionary(page.dict))});
            }
        } catch (const Failure &) {
        }
        try {
            for (const FormRepair::Widget &widget : FormRepair::widgets(document))
                FormRepair::states(widget.dict, document);
            FormRepair::acroForm(document);
        } catch (const Failure &) {
        }
        const QByteArray updated = update(document, written, 0);
        require(updated.startsWith(input), "an update keeps the old bytes as a prefix");
    } catch (const Failure &) {
    }
    return 0;
}
