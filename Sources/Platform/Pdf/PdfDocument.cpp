#include "PdfDocument.h"

#include "PageCore.h"

#include <QFile>

using namespace PdfEngine;

namespace {

// A file without pages, or a repaired one that lost any of its pages, is damaged.
void checkPages(DocumentCore &core)
{
    guarded({PdfFailure::Kind::damaged, -1, core.path}, [&](fz_context *ctx) {
        pdf_document *doc = core.doc.get();
        if (core.locked)
            return;
        const int count = pdf_count_pages(ctx, doc);
        if (count <= 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "no pages");
        if (pdf_was_repaired(ctx, doc))
            for (int i = 0; i < count; ++i)
                if (!pdf_is_dict(ctx, pdf_lookup_page_obj(ctx, doc, i)))
                    fz_throw(ctx, FZ_ERROR_GENERIC, "page lost");
    });
}

std::shared_ptr<DocumentCore> openStream(const QString &path, const QByteArray &head, fz_buffer *memory)
{
    if (head.isEmpty())
        throw PdfFailure{PdfFailure::Kind::empty, -1, path};
    if (!head.contains("%PDF-"))
        throw PdfFailure{PdfFailure::Kind::notAPdf, -1, path};
    auto core = std::make_shared<DocumentCore>();
    core->path = path;
    Lock lock(core->mutex);
    OwnedStream stream;
    const QByteArray fileName = QFile::encodeName(path);
    guarded({PdfFailure::Kind::damaged, -1, path}, [&](fz_context *ctx) {
        *stream.out() = memory ? fz_open_buffer(ctx, memory) : fz_open_file(ctx, fileName.constData());
        *core->doc.out() = pdf_open_document_with_stream(ctx, stream.get());
        core->locked = pdf_needs_password(ctx, core->doc.get());
    });
    checkPages(*core);
    return core;
}

} // namespace

PdfDocument::PdfDocument(std::shared_ptr<DocumentCore> core) : m_core(std::move(core)) {}

PdfDocument PdfDocument::open(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PdfFailure{PdfFailure::Kind::unreadable, -1, path};
    return PdfDocument(openStream(path, file.read(1024), nullptr));
}

PdfDocument PdfDocument::fromBytes(const QByteArray &bytes)
{
    OwnedBuffer buffer;
    guarded({PdfFailure::Kind::damaged, -1, {}}, [&](fz_context *ctx) {
        *buffer.out() = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                       size_t(bytes.size()));
    });
    return PdfDocument(openStream({}, bytes.left(1024), buffer.get()));
}

QString PdfDocument::path() const { return m_core->path; }

bool PdfDocument::isEncrypted() const
{
    Lock lock(m_core->mutex);
    fz_context *ctx = context();
    return pdf_dict_get(ctx, pdf_trailer(ctx, m_core->doc.get()), PDF_NAME(Encrypt)) != nullptr;
}

bool PdfDocument::isLocked() const
{
    Lock lock(m_core->mutex);
    return m_core->locked;
}

bool PdfDocument::unlock(const QString &password)
{
    {
        Lock lock(m_core->mutex);
        if (!isLocked())
            return true;
        int ok = 0;
        const QByteArray utf8 = password.toUtf8();
        guarded({PdfFailure::Kind::damaged, -1, m_core->path},
                [&](fz_context *ctx) { ok = pdf_authenticate_password(ctx, m_core->doc.get(), utf8.constData()); });
        if (!ok)
            return false;
        m_core->locked = false;
        checkPages(*m_core);
    }
    m_core->tellListeners(allPages);
    return true;
}

bool PdfDocument::wasRepaired() const
{
    Lock lock(m_core->mutex);
    return pdf_was_repaired(context(), m_core->doc.get());
}

int PdfDocument::pageCount() const
{
    Lock lock(m_core->mutex);
    if (isLocked())
        return 0;
    int count = 0;
    guarded({PdfFailure::Kind::damaged, -1, m_core->path},
            [&](fz_context *ctx) { count = pdf_count_pages(ctx, m_core->doc.get()); });
    return count;
}

void PdfDocument::checkPage(int index) const
{
    if (isLocked())
        throw PdfFailure{PdfFailure::Kind::locked, index, m_core->path};
    if (index < 0 || index >= pageCount())
        throw PdfFailure{PdfFailure::Kind::noSuchPage, index, m_core->path};
}

PdfPage PdfDocument::page(int index) const
{
    Lock lock(m_core->mutex);
    checkPage(index);
    return PdfPage(PageCore::load(m_core, index));
}

PdfObject PdfDocument::pageDictionary(int index) const
{
    Lock lock(m_core->mutex);
    checkPage(index);
    pdf_obj *page = nullptr;
    guarded({PdfFailure::Kind::damaged, index, m_core->path},
            [&](fz_context *ctx) { page = pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, m_core->doc.get(), index)); });
    return PdfObject(m_core, page);
}

namespace {

QByteArray writeDocument(DocumentCore &core, int encryption)
{
    Lock lock(core.mutex);
    if (core.locked)
        throw PdfFailure{PdfFailure::Kind::locked, -1, core.path};
    OwnedBuffer buffer;
    OwnedOutput output;
    guarded({PdfFailure::Kind::writeFailed, -1, core.path}, [&](fz_context *ctx) {
        *buffer.out() = fz_new_buffer(ctx, 64 * 1024);
        *output.out() = fz_new_output_with_buffer(ctx, buffer.get());
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        options.do_compress_images = 1;
        options.do_compress_fonts = 1;
        // Level 1 only marks what is reachable; higher levels renumber the open document.
        options.do_garbage = 1;
        options.do_encrypt = encryption;
        pdf_write_document(ctx, core.doc.get(), output.get(), &options);
        fz_close_output(ctx, output.get());
    });
    return bytesOf(buffer.get());
}

} // namespace

QByteArray PdfDocument::write() const { return writeDocument(*m_core, PDF_ENCRYPT_NONE); }

QByteArray PdfDocument::save() const { return writeDocument(*m_core, PDF_ENCRYPT_KEEP); }

PdfDocument::Hold::Hold(const PdfDocument &document) : m_core(document.m_core) { m_core->mutex.lock(); }

PdfDocument::Hold::~Hold() { m_core->mutex.unlock(); }

int PdfDocument::addChangeListener(std::function<void(int page)> listener) const
{
    Lock lock(m_core->mutex);
    const int id = m_core->nextListener++;
    m_core->listeners.emplace_back(id, std::move(listener));
    return id;
}

void PdfDocument::removeChangeListener(int id) const
{
    Lock lock(m_core->mutex);
    std::erase_if(m_core->listeners, [id](const auto &entry) { return entry.first == id; });
}

PdfObject PdfDocument::trailer() const
{
    Lock lock(m_core->mutex);
    fz_context *ctx = context();
    return PdfObject(m_core, pdf_keep_obj(ctx, pdf_trailer(ctx, m_core->doc.get())));
}

PdfObject PdfDocument::catalog() const { return trailer().value("Root"); }

PdfObject PdfDocument::object(int number) const
{
    Lock lock(m_core->mutex);
    pdf_obj *ref = nullptr;
    guarded({PdfFailure::Kind::noSuchObject, number, m_core->path}, [&](fz_context *ctx) {
        pdf_document *doc = m_core->doc.get();
        if (number < 1 || number >= pdf_xref_len(ctx, doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no such object");
        pdf_xref_entry *entry = pdf_get_xref_entry(ctx, doc, number);
        if (!entry || (entry->type != 'n' && entry->type != 'o'))
            fz_throw(ctx, FZ_ERROR_GENERIC, "free object");
        ref = newReference(ctx, doc, number);
    });
    return PdfObject(m_core, ref);
}
