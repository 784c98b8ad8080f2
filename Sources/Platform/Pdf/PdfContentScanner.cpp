/*
 * Reads page and form content streams with MuPDF's lexer and hands each operator, with the
 * operands before it, to a callback. scanContent() starts at a page; a callback can go into a form
 * through scanForm(), which runs a second PdfContentScan over a nested PdfScanner. PdfContentScan
 * owns the lexer and stream, while PdfScanner holds what callbacks see: operand stack, resources
 * and stop flag. The document's lock is taken per engine call and released before a callback runs.
 */
#include "PdfContentScanner.h"

#include "PageCore.h"
#include "PdfPage.h"

#include <cctype>
#include <cstring>

using namespace PdfEngine;

const PdfOperatorTable::Callback *PdfOperatorTable::find(const QByteArray &op) const
{
    // The result points into the table, so the table must not change while a callback found here
    // is running. Null means that neither this operator nor the fallback has a callback, and
    // operate() then skips the operator.
    auto it = m_callbacks.constFind(op);
    if (it != m_callbacks.constEnd())
        return &*it;
    return m_other ? &m_other : nullptr;
}

// The parent is borrowed: scanForm() keeps the nested scanner in a local, so the enclosing one
// outlives it. Depth is 0 for a page, 1 for a form on it and 2 for a form inside that form.
PdfScanner::PdfScanner(const PdfOperatorTable &table, PdfObject resources, const PdfScanner *parent)
    : m_table(table), m_resources(std::move(resources)), m_parent(parent), m_depth(parent ? parent->m_depth + 1 : 0)
{
}

std::optional<PdfObject> PdfScanner::pop()
{
    if (m_stack.empty())
        return std::nullopt;
    PdfObject top = std::move(m_stack.back());
    m_stack.pop_back();
    return top;
}

std::optional<double> PdfScanner::popNumber()
{
    // An operand of the wrong kind is consumed too, and gives the same empty answer as an empty
    // stack. For "1 0 0 1 50 700 cm" the first call answers 700 and the second 50.
    auto o = pop();
    return o && o->isNumber() ? std::optional(o->toNumber()) : std::nullopt;
}

std::optional<QByteArray> PdfScanner::popName()
{
    auto o = pop();
    return o && o->kind() == PdfObject::Kind::name ? std::optional(o->name()) : std::nullopt;
}

std::optional<QByteArray> PdfScanner::popString()
{
    auto o = pop();
    return o && o->kind() == PdfObject::Kind::string ? std::optional(o->bytes()) : std::nullopt;
}

std::optional<PdfObject> PdfScanner::popArray()
{
    auto o = pop();
    return o && o->kind() == PdfObject::Kind::array ? o : std::nullopt;
}

std::optional<PdfObject> PdfScanner::popDictionary()
{
    auto o = pop();
    return o && o->isDictionary() ? o : std::nullopt;
}

PdfObject PdfScanner::resource(const QByteArray &category, const QByteArray &name) const
{
    // A null entry counts as missing and sends the search on to the enclosing stream, so the
    // innermost definition of a name wins.
    for (const PdfScanner *s = this; s; s = s->m_parent) {
        PdfObject found = s->m_resources.value(category).value(name);
        if (!found.isNull())
            return found;
    }
    return {};
}

// Tokenises one content stream and calls the table. Every engine call is guarded on its own, so
// callbacks (C++ code that may throw) never run inside fz_try.
class PdfContentScan {
public:
    PdfContentScan(std::shared_ptr<DocumentCore> document, PdfScanner &scanner)
        : m_document(std::move(document)), m_scanner(scanner)
    {
    }

    ~PdfContentScan()
    {
        if (m_lexInitialised)
            pdf_lexbuf_fin(context(), &m_lex);
    }

    // `open` opens the stream to scan; it runs under the document's lock.
    template <class Open>
    PdfScanResult run(Open &&open)
    {
        try {
            step([&](fz_context *ctx) {
                // The size of m_lex's own buffer: longer tokens grow it on the heap.
                pdf_lexbuf_init(ctx, &m_lex, PDF_LEXBUF_SMALL);
                // Set before open() is called, so that the destructor still releases the lexer's
                // buffer when opening fails.
                m_lexInitialised = true;
                *m_stream.out() = open(ctx);
            });
            for (;;) {
                pdf_token token = PDF_TOK_EOF;
                step([&](fz_context *ctx) { token = pdf_lex(ctx, m_stream.get(), &m_lex); });
                switch (token) {
                case PDF_TOK_EOF:
                    return PdfScanResult::completed;
                case PDF_TOK_ERROR:
                    return PdfScanResult::failed;
                case PDF_TOK_KEYWORD:
                    if (!operate())
                        return PdfScanResult::stopped;
                    break;
                // push() consumes the closing bracket of an array or dictionary along with its
                // contents, so a closer seen here has no opener.
                case PDF_TOK_CLOSE_ARRAY:
                case PDF_TOK_CLOSE_DICT:
                    return PdfScanResult::failed;
                default:
                    push(token);
                    break;
                }
            }
        } catch (const PdfFailure &) {
            // Also catches a PdfFailure thrown by a callback; any other exception passes through
            // to whoever started the scan.
            return PdfScanResult::failed;
        }
    }

private:
    // Declared first and so destroyed last: the document is still held when the stream is
    // released.
    std::shared_ptr<DocumentCore> m_document;
    PdfScanner &m_scanner;
    pdf_lexbuf m_lex{};
    bool m_lexInitialised = false;
    OwnedStream m_stream;

    template <class Body>
    void step(Body &&body)
    {
        Lock lock(*m_document);
        guarded({PdfFailure::Kind::badContent, -1, m_document->path}, body);
    }

    // Turns a token into one operand. Arrays and dictionaries are parsed whole from the stream: in
    // "[(A) -120 (B)] TJ" the opening bracket leads to a single array on the stack, and the next
    // token run() reads is TJ.
    void push(pdf_token token)
    {
        pdf_obj *obj = nullptr;
        step([&](fz_context *ctx) {
            pdf_document *doc = m_document->doc.get();
            switch (token) {
            case PDF_TOK_INT: obj = pdf_new_int(ctx, m_lex.i); break;
            case PDF_TOK_REAL: obj = pdf_new_real(ctx, m_lex.f); break;
            case PDF_TOK_NAME: obj = pdf_new_name(ctx, m_lex.scratch); break;
            case PDF_TOK_STRING: obj = pdf_new_string(ctx, m_lex.scratch, m_lex.len); break;
            case PDF_TOK_TRUE: obj = PDF_TRUE; break;
            case PDF_TOK_FALSE: obj = PDF_FALSE; break;
            case PDF_TOK_NULL: obj = PDF_NULL; break;
            case PDF_TOK_OPEN_ARRAY: obj = pdf_parse_array(ctx, doc, m_stream.get(), &m_lex); break;
            case PDF_TOK_OPEN_DICT: obj = pdf_parse_dict(ctx, doc, m_stream.get(), &m_lex); break;
            default: break; // braces and other tokens carry nothing
            }
        });
        // Done outside step(), since growing the vector may throw a C++ exception. The stack entry
        // takes over the reference.
        if (obj)
            m_scanner.m_stack.emplace_back(m_document, obj);
    }

    // Runs the callback of the keyword just read; false when the scan was stopped.
    bool operate()
    {
        // A copy, because reading an inline image overwrites the lexer's scratch buffer.
        QByteArray op(m_lex.scratch);
        if (op == "BI") {
            m_scanner.m_stack.clear();
            m_scanner.m_stack.push_back(inlineImage());
            op = "EI";
        }
        if (const PdfOperatorTable::Callback *callback = m_scanner.m_table.find(op))
            (*callback)(m_scanner);
        // Leftover operands must not reach the next operator. A form scanned by the callback had a
        // scanner of its own, so neither its operands nor its stop() touch this one.
        m_scanner.m_stack.clear();
        return !m_scanner.m_stopped;
    }

    // Reads an inline image's dictionary up to ID and skips its data up to EI.
    PdfObject inlineImage()
    {
        pdf_obj *created = nullptr;
        step([&](fz_context *ctx) { created = pdf_new_dict(ctx, m_document->doc.get(), 8); });
        // Owns the dictionary before parsing starts, so an engine error in the next step cannot
        // leak it.
        PdfObject image(m_document, created);
        step([&](fz_context *ctx) {
            pdf_document *doc = m_document->doc.get();
            pdf_obj *dict = image.handle();
            fz_stream *f = m_stream.get();
            for (;;) {
                pdf_token t = pdf_lex(ctx, f, &m_lex);
                if (t == PDF_TOK_KEYWORD && !strcmp(m_lex.scratch, "ID"))
                    break;
                if (t != PDF_TOK_NAME)
                    fz_throw(ctx, FZ_ERROR_SYNTAX, "bad inline image");
                // Keys stay as written: "BI /W 8 /H 4 ID" gives W and H, not Width and Height.
                pdf_obj *key = pdf_new_name(ctx, m_lex.scratch);
                pdf_obj *value = nullptr;
                fz_try(ctx)
                {
                    t = pdf_lex(ctx, f, &m_lex);
                    switch (t) {
                    case PDF_TOK_INT: value = pdf_new_int(ctx, m_lex.i); break;
                    case PDF_TOK_REAL: value = pdf_new_real(ctx, m_lex.f); break;
                    case PDF_TOK_NAME: value = pdf_new_name(ctx, m_lex.scratch); break;
                    case PDF_TOK_STRING: value = pdf_new_string(ctx, m_lex.scratch, m_lex.len); break;
                    case PDF_TOK_TRUE: value = PDF_TRUE; break;
                    case PDF_TOK_FALSE: value = PDF_FALSE; break;
                    case PDF_TOK_OPEN_ARRAY: value = pdf_parse_array(ctx, doc, f, &m_lex); break;
                    case PDF_TOK_OPEN_DICT: value = pdf_parse_dict(ctx, doc, f, &m_lex); break;
                    default: value = PDF_NULL; break;
                    }
                    pdf_dict_put_drop(ctx, dict, key, value);
                }
                // The dictionary keeps its own reference to the key, so this one is dropped on
                // success and failure alike. The body above must not return from inside fz_try,
                // which would leave the engine's error stack unbalanced.
                fz_always(ctx) pdf_drop_obj(ctx, key);
                fz_catch(ctx) fz_rethrow(ctx);
            }
            // One white-space byte ends ID; the data runs to white space, "EI" and white space or the end.
            fz_read_byte(ctx, f);
            // A sliding window over the last three bytes, where -1 in a means that nothing
            // precedes b. For data "x EI Q" it reaches a = ' ', b = 'E', c = 'I' and stops. With
            // no data at all, a is still -1 at "EI", which is accepted as well.
            int a = -1, b = -1, c = fz_read_byte(ctx, f);
            for (;;) {
                if (c == EOF)
                    fz_throw(ctx, FZ_ERROR_SYNTAX, "inline image without EI");
                if ((a == -1 || isspace(a)) && b == 'E' && c == 'I') {
                    // Only peeked, so the lexer goes on from the byte after "EI".
                    int next = fz_peek_byte(ctx, f);
                    if (next == EOF || isspace(next))
                        break;
                }
                a = b;
                b = c;
                c = fz_read_byte(ctx, f);
            }
        });
        return image;
    }
};

PdfScanResult PdfScanner::scanForm(const PdfObject &form)
{
    // The document is checked because each engine step locks it.
    if (form.kind() != PdfObject::Kind::stream || !form.document())
        return PdfScanResult::failed;
    PdfObject own = form.value("Resources");
    PdfScanner nested(m_table, own.isDictionary() ? own : m_resources, this);
    PdfContentScan scan(form.document(), nested);
    // The result goes only to the calling callback; the enclosing scan goes on unless that
    // callback stops its own scanner.
    return scan.run([&](fz_context *ctx) { return pdf_open_stream(ctx, form.handle()); });
}

PdfScanResult PdfPage::scanContent(const PdfOperatorTable &table) const
{
    const PdfObject page = dictionary();
    PdfScanner scanner(table, page.inherited("Resources"), nullptr);
    PdfContentScan scan(page.document(), scanner);
    const PdfObject contents = page.value("Contents");
    return scan.run([&](fz_context *ctx) {
        // Contents may be an array of streams; the engine reads them as one, so operands and their
        // operator may lie in different parts.
        return pdf_open_contents_stream(ctx, page.document()->doc.get(), contents.handle());
    });
}
