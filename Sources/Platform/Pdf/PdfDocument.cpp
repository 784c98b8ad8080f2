#include "PdfDocument.h"

#include "PageCore.h"
#include "PdfFileStream.h"
#include "PdfXref.h"

#include <Foundation/FileIdentity.h>
#include <Foundation/Files.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <climits>
#include <set>
#include <vector>

using namespace PdfEngine;

namespace {

// A node of the page tree the way the engine's page lookup tells nodes from pages.
bool isPagesNode(fz_context *ctx, pdf_obj *object)
{
    pdf_obj *type = pdf_dict_get(ctx, object, PDF_NAME(Type));
    if (type)
        return pdf_name_eq(ctx, type, PDF_NAME(Pages));
    return pdf_dict_get(ctx, object, PDF_NAME(Kids)) && !pdf_dict_get(ctx, object, PDF_NAME(MediaBox));
}

// The walk's state lives outside the engine's error handling, which would jump over destructors.
struct PageWalk {
    std::vector<std::pair<pdf_obj *, int64_t>> path; // nodes from the root down, with pages counted so far
    std::vector<int> nextKid;                         // of each node on the path
    std::set<int> nodesSeen;
};

// The engine takes the number of pages, and finds page i, from the /Count of the tree's nodes; a
// number in the file could make every caller loop or allocate for pages that are not there. The
// tree is walked once (each node at most once, so the work is bounded by the file) and every node
// that counts wrong is given the number of pages below it. A node reached twice (a loop, or a
// node shared between branches) makes the file damaged.
void countPages(fz_context *ctx, pdf_document *doc, PageWalk &walk, bool &recounted)
{
    auto &[path, nextKid, nodesSeen] = walk;
    pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
    if (!pdf_is_dict(ctx, root))
        fz_throw(ctx, FZ_ERROR_GENERIC, "no page tree");
    if (pdf_is_indirect(ctx, root))
        nodesSeen.insert(pdf_to_num(ctx, root));
    path.emplace_back(root, 0);
    nextKid.push_back(0);
    while (!path.empty()) {
        pdf_obj *node = path.back().first;
        pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        const int i = nextKid.back()++;
        if (i < pdf_array_len(ctx, kids)) {
            pdf_obj *kid = pdf_array_get(ctx, kids, i);
            if (!isPagesNode(ctx, kid)) {
                path.back().second++;
                continue;
            }
            if (pdf_is_indirect(ctx, kid) && !nodesSeen.insert(pdf_to_num(ctx, kid)).second)
                fz_throw(ctx, FZ_ERROR_GENERIC, "page tree node reached twice");
            path.emplace_back(kid, 0);
            nextKid.push_back(0);
            continue;
        }
        const int64_t count = path.back().second;
        if (count > INT_MAX)
            fz_throw(ctx, FZ_ERROR_GENERIC, "too many pages");
        pdf_obj *stored = pdf_dict_get(ctx, node, PDF_NAME(Count));
        if (!pdf_is_int(ctx, stored) || pdf_to_int64(ctx, stored) != count) {
            pdf_dict_put_int(ctx, node, PDF_NAME(Count), count);
            recounted = true;
        }
        path.pop_back();
        nextKid.pop_back();
        if (!path.empty())
            path.back().second += count;
    }
}

// A file without pages, or a repaired one that lost any of its pages, is damaged.
void checkPages(DocumentCore &core)
{
    PageWalk walk;
    guarded({PdfFailure::Kind::damaged, -1, core.path}, [&](fz_context *ctx) {
        pdf_document *doc = core.doc.get();
        if (core.locked)
            return;
        countPages(ctx, doc, walk, core.recounted);
        const int count = pdf_count_pages(ctx, doc);
        if (count <= 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "no pages");
        if (pdf_was_repaired(ctx, doc))
            for (int i = 0; i < count; ++i)
                if (!pdf_is_dict(ctx, core.pageObject(ctx, i)))
                    fz_throw(ctx, FZ_ERROR_GENERIC, "page lost");
    });
}

// Opens the document in `memory`, or else in `core->file`; with `checked`, the table of a tree
// already walked in the same file is taken over instead of walking it again.
std::shared_ptr<DocumentCore> openStream(std::shared_ptr<DocumentCore> core, const QByteArray &head, fz_buffer *memory,
                                         const DocumentCore::PageTable *checked = nullptr)
{
    const QString path = core->path;
    if (head.isEmpty())
        throw PdfFailure{PdfFailure::Kind::empty, -1, path};
    if (!head.contains("%PDF-"))
        throw PdfFailure{PdfFailure::Kind::notAPdf, -1, path};
    Lock lock(*core);
    OwnedStream stream;
    guarded({PdfFailure::Kind::damaged, -1, path}, [&](fz_context *ctx) {
        *stream.out() = memory ? fz_open_buffer(ctx, memory) : openFileStream(ctx, ::fileno(core->file.get()));
        *core->doc.out() = pdf_open_document_with_stream(ctx, stream.get());
        joinSubsections(ctx, core->doc.get());
        core->locked = pdf_needs_password(ctx, core->doc.get());
    });
    bool taken = false;
    if (checked)
        guarded({PdfFailure::Kind::damaged, -1, path},
                [&](fz_context *ctx) { taken = core->takePageTable(ctx, *checked); });
    if (!taken)
        checkPages(*core);
    return core;
}

// What stands at a path that did not open as a regular file.
PdfFailure unopened(const QString &path, int error)
{
    struct stat st {};
    if (::stat(Files::encodeName(path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return {PdfFailure::Kind::directory, -1, path};
        if (!S_ISREG(st.st_mode))
            return {PdfFailure::Kind::notRegular, -1, path};
    }
    return {PdfFailure::Kind::unreadable, -1, path, error};
}

} // namespace

PdfDocument::PdfDocument(std::shared_ptr<DocumentCore> core) : m_core(std::move(core)) {}

namespace {

// The file at `path` opened as a regular file, its first bytes read.
std::shared_ptr<DocumentCore> openFile(const QString &path, PdfDocument::Engine engine, QByteArray &head)
{
    auto core = std::make_shared<DocumentCore>(engine == PdfDocument::Engine::alone ? EngineLocks::own : EngineLocks::shared);
    core->path = path;
    // Only a regular file: a FIFO would block, and a name that is not UTF-8 keeps its bytes.
    const int fd = Files::openRegular(path);
    if (fd >= 0)
        core->file.reset(::fdopen(fd, "rb"));
    if (!core->file) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw unopened(path, error);
    }
    head = QByteArray(1024, Qt::Uninitialized);
    const ssize_t n = ::pread(fd, head.data(), size_t(head.size()), 0);
    head.truncate(n > 0 ? n : 0);
    return core;
}

} // namespace

PdfDocument PdfDocument::open(const QString &path, Engine engine)
{
    QByteArray head;
    std::shared_ptr<DocumentCore> core = openFile(path, engine, head);
    return PdfDocument(openStream(std::move(core), head, nullptr));
}

PdfDocument PdfDocument::reopen(const QString &path, const PdfDocument &checked, Engine engine)
{
    std::optional<DocumentCore::PageTable> table;
    {
        Lock lock(*checked.m_core);
        table = checked.m_core->pageTable(context());
    }
    QByteArray head;
    std::shared_ptr<DocumentCore> core = openFile(path, engine, head);
    return PdfDocument(openStream(std::move(core), head, nullptr, table ? &*table : nullptr));
}

PdfDocument PdfDocument::fromBytes(const QByteArray &bytes)
{
    OwnedBuffer buffer;
    guarded({PdfFailure::Kind::damaged, -1, {}}, [&](fz_context *ctx) {
        *buffer.out() = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                       size_t(bytes.size()));
    });
    return PdfDocument(openStream(std::make_shared<DocumentCore>(), bytes.left(1024), buffer.get()));
}

QString PdfDocument::path() const { return m_core->path; }

std::optional<Files::Identity> PdfDocument::sourceIdentity(Files::Identity::Digest when) const
{
    if (!m_core->file)
        return std::nullopt;
    return Files::Identity::ofDescriptor(::fileno(m_core->file.get()), when);
}

PdfDocument PdfDocument::openAgain() const
{
    if (!m_core->file)
        return open(m_core->path);
    // Through the process's own link to the descriptor: a new file position, the same inode.
    PdfDocument again = open(QStringLiteral("/proc/self/fd/%1").arg(::fileno(m_core->file.get())));
    again.m_core->path = m_core->path;
    return again;
}

bool PdfDocument::isEncrypted() const
{
    Lock lock(*m_core);
    fz_context *ctx = context();
    return pdf_dict_get(ctx, pdf_trailer(ctx, m_core->doc.get()), PDF_NAME(Encrypt)) != nullptr;
}

bool PdfDocument::isLocked() const
{
    Lock lock(*m_core);
    return m_core->locked;
}

bool PdfDocument::unlock(const QString &password)
{
    {
        Lock lock(*m_core);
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
    Lock lock(*m_core);
    return m_core->recounted || pdf_was_repaired(context(), m_core->doc.get());
}

int PdfDocument::pageCount() const
{
    Lock lock(*m_core);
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
    Lock lock(*m_core);
    checkPage(index);
    return PdfPage(PageCore::load(m_core, index));
}

PdfObject PdfDocument::pageDictionary(int index) const
{
    Lock lock(*m_core);
    checkPage(index);
    pdf_obj *page = nullptr;
    guarded({PdfFailure::Kind::damaged, index, m_core->path},
            [&](fz_context *ctx) { page = pdf_keep_obj(ctx, m_core->pageObject(ctx, index)); });
    return PdfObject(m_core, page);
}

PdfPageGeometry PdfDocument::pageGeometry(int index) const
{
    Lock lock(*m_core);
    checkPage(index);
    PageBoxes boxes;
    guarded({PdfFailure::Kind::damaged, index, m_core->path},
            [&](fz_context *ctx) { boxes = PageBoxes::read(ctx, m_core->pageObject(ctx, index)); });
    return boxes.geometry();
}

namespace {

QByteArray writeDocument(DocumentCore &core, int encryption)
{
    Lock lock(core);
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
    Lock lock(*m_core);
    const int id = m_core->nextListener++;
    m_core->listeners.emplace_back(id, std::move(listener));
    return id;
}

void PdfDocument::removeChangeListener(int id) const
{
    Lock lock(*m_core);
    std::erase_if(m_core->listeners, [id](const auto &entry) { return entry.first == id; });
}

PdfObject PdfDocument::trailer() const
{
    Lock lock(*m_core);
    fz_context *ctx = context();
    return PdfObject(m_core, pdf_keep_obj(ctx, pdf_trailer(ctx, m_core->doc.get())));
}

PdfObject PdfDocument::catalog() const { return trailer().value("Root"); }

PdfObject PdfDocument::object(int number) const
{
    Lock lock(*m_core);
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
