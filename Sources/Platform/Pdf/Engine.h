#pragma once

// Internal to the engine layer: MuPDF contexts, error handling and ownership.
// Nothing outside Sources/Platform/Pdf includes this header.

#include "PdfFailure.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QString>

#include <cstdint>
#include <cstdio>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace PdfEngine {

// One family of engine contexts: a base context with a resource store of its own, and a clone of
// it for each thread that uses it. Every document has its own family. A store is shared by a
// family, and it finds a resource written inline in a page (a font, a function) by comparing it
// with every such resource stored, reading the cross-reference table of each one's document, and
// even growing it. In one store, the thread of one document would read and change another while
// that one's thread uses it.
// Families share one set of locks by default, so keeping and dropping an object needs no
// particular family. The engine takes its allocation lock around every allocation and every change
// of a reference count, so threads of families sharing it queue on it; a family with a set of its
// own never waits on the others, and then none of its objects may ever reach another family.
enum class EngineLocks { shared, own };
struct LockSet;

class Engine {
public:
    explicit Engine(EngineLocks locks = EngineLocks::shared);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    // This thread's context of the family, made on first use and dropped with the family.
    fz_context *forThisThread();

private:
    const std::uint64_t m_serial; // never reused, unlike an address
    std::unique_ptr<LockSet> m_ownLocks; // before the base context, which uses them
    fz_context *m_base;
    std::mutex m_mutex;
    std::map<std::thread::id, fz_context *> m_clones;
};

// Makes context() answer with this thread's context of `engine` while it lives. Scopes nest and
// may end in any order; the latest one still alive holds.
class UsingEngine {
public:
    explicit UsingEngine(Engine &engine);
    ~UsingEngine();
    UsingEngine(const UsingEngine &) = delete;
    UsingEngine &operator=(const UsingEngine &) = delete;

private:
    friend fz_context *context();
    Engine *m_engine;
    fz_context *m_ctx;
    UsingEngine *m_outer;
    UsingEngine *m_inner = nullptr;
};

// This thread's context of the innermost engine in use; outside of any, of a family for work that
// reads no document (dropped when the thread ends).
fz_context *context();

// Every engine allocation of this thread larger than `bytes` fails from now on, and the engine
// throws; 0 for no ceiling. Answers the ceiling before, to be set again afterwards (in fz_always).
size_t setAllocationCeiling(size_t bytes);

// Runs `body` (engine calls only) with this thread's engine allocations of at most 64 MB, and
// answers what it answers. Loading or updating a page makes the appearance of each annotation
// that needs one from its geometry: a damaged one (a squiggle whose quadrilaterals have no height)
// asks for gigabytes, where a sound page needs a few megabytes; the engine then leaves that one
// annotation without an appearance.
template <class Body>
auto withinPageCeiling(fz_context *ctx, Body &&body)
{
    const size_t outer = setAllocationCeiling(size_t(64) << 20);
    decltype(body()) result{};
    fz_try(ctx) result = body();
    fz_always(ctx) setAllocationCeiling(outer);
    fz_catch(ctx) fz_rethrow(ctx);
    return result;
}

// Runs `body(ctx)` inside fz_try. A MuPDF error becomes `failure`, thrown as a C++ exception
// after the fz_try block has ended, so no MuPDF error ever leaves this layer. The body must hold
// no C++ object with a destructor across a MuPDF call (a MuPDF error jumps over it).
template <class Body>
void guarded(const PdfFailure &failure, Body &&body)
{
    fz_context *ctx = context();
    bool failed = false;
    fz_try(ctx) { body(ctx); }
    fz_catch(ctx) { failed = true; }
    if (failed) {
        PdfFailure thrown = failure;
        thrown.detail = QString::fromUtf8(fz_caught_message(ctx));
        throw thrown;
    }
}

// Owns one MuPDF object and drops it with the current thread's context.
template <class T, void (*Drop)(fz_context *, T *)>
class Owned {
public:
    Owned() = default;
    explicit Owned(T *p) : m_p(p) {}
    ~Owned() { reset(); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    Owned(Owned &&o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    Owned &operator=(Owned &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }
    void reset(T *p = nullptr)
    {
        if (m_p)
            Drop(context(), m_p);
        m_p = p;
    }
    T *get() const { return m_p; }
    T **out() { reset(); return &m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};

using OwnedBuffer = Owned<fz_buffer, fz_drop_buffer>;
using OwnedStream = Owned<fz_stream, fz_drop_stream>;
using OwnedObject = Owned<pdf_obj, pdf_drop_obj>;
using OwnedPage = Owned<fz_page, fz_drop_page>;
using OwnedDisplayList = Owned<fz_display_list, fz_drop_display_list>;
using OwnedStextPage = Owned<fz_stext_page, fz_drop_stext_page>;
using OwnedPixmap = Owned<fz_pixmap, fz_drop_pixmap>;
using OwnedDevice = Owned<fz_device, fz_drop_device>;
using OwnedOutput = Owned<fz_output, fz_drop_output>;

inline void dropPdfDocument(fz_context *ctx, pdf_document *doc) { pdf_drop_document(ctx, doc); }
using OwnedDocument = Owned<pdf_document, dropPdfDocument>;

// One open document. MuPDF lets one thread at a time use a document, so every call that reaches
// the document takes `mutex`; rendering from display lists needs no lock.
struct PageCore;
struct Grafts;
struct DocumentCore {
    // First, so that it is dropped last.
    Engine engine;
    std::recursive_mutex mutex;
    // The file the document reads from, opened by us (see PdfDocument::open); closed after `doc`.
    std::unique_ptr<FILE, int (*)(FILE *)> file{nullptr, std::fclose};
    OwnedDocument doc;
    QString path;
    // Set at opening and cleared by the right password. (Asking the engine again would try the
    // empty password, which can undo an accepted one.)
    bool locked = false;
    // Set when a node of the page tree counted its pages wrong and was given the right number.
    bool recounted = false;
    // Pages handed out and still held somewhere, so that each is loaded and read once.
    std::map<int, std::weak_ptr<PageCore>> pages;
    // Annotations kept off the pages' drawing by object number; never written to the file.
    std::set<int> undisplayed;
    // The page each annotation is on, by object number, read from every page's /Annots on first
    // use and kept up to date by the annotation edits.
    std::map<int, int> annotationPages;
    bool annotationPagesRead = false;
    // Told the index of a page whose annotations changed, on the thread that changed them.
    std::vector<std::pair<int, std::function<void(int)>>> listeners;
    int nextListener = 1;
    // What pages appended from other documents brought along (see PdfDocument::append).
    std::shared_ptr<Grafts> grafts;
    // Whether the engine keeps its table from page numbers to page objects. Without it every
    // lookup by number walks the page tree, so a loop over the pages of a flat tree reads its
    // /Kids once per page. Made on the first lookup once the pages can be read, and dropped
    // before any change of the tree.
    bool pagesMapped = false;
    // References to the pages found through the table, by index, made on first use; dropped
    // with the table.
    std::vector<OwnedObject> pageReferences;
    // While a page loads through the table: each page object the engine may look up, held, with
    // its reference count before the load.
    struct Lookup {
        int page;
        pdf_obj *object;
        int refs;
    };
    std::vector<Lookup> lookups;

    explicit DocumentCore(EngineLocks locks = EngineLocks::shared) : engine(locks) {}
    ~DocumentCore();
    DocumentCore(const DocumentCore &) = delete;
    DocumentCore &operator=(const DocumentCore &) = delete;

    // After a change of page `index`'s annotations, under the lock: drops the page's annotation
    // drawing and makes the engine read the page's annotations again.
    void annotationsChanged(int index);
    // Calls the listeners with `index`; without the lock, so that they may draw and read at once.
    void tellListeners(int index);

    // Under the lock, inside a guarded call: a reference to page `index`'s object as its parent
    // holds it (kept by the document, not a new one), and the engine's page `index` (a new
    // reference), both found through the table.
    pdf_obj *pageObject(fz_context *ctx, int index);
    fz_page *loadPage(fz_context *ctx, int index);
    void pagesLookedUpLoading(fz_context *ctx, int index);
    // The index of the page whose object is `page`, as the engine finds it.
    int pageNumber(fz_context *ctx, pdf_obj *page);
    // Under the lock, before the page tree changes: drops the table.
    void pageTreeChanging(fz_context *ctx);

    // The engine's table of a page tree checked at opening, as numbers another document of the
    // same file can take over, with what tells that file's objects apart from another's.
    struct PageTable {
        std::vector<int> objects;              // by page
        std::vector<pdf_rev_page_map> pages;   // by object number
        int64_t startxref = 0;
        int xrefLength = 0;
    };
    // Under the lock (throws nothing of the engine's): the table, made if need be; none while
    // locked, for a tree that was mended at opening, or one that the table cannot hold.
    std::optional<PageTable> pageTable(fz_context *ctx);
    // Under the lock, inside a guarded call, on a document just opened: takes `table` over in
    // place of a walk of the tree, when the file's objects are laid out as the table's were and
    // the tree counts as many pages. False, and nothing taken, otherwise.
    bool takePageTable(fz_context *ctx, const PageTable &table);
};

// Holds a document's lock and works in its engine.
class Lock {
public:
    explicit Lock(DocumentCore &core) : m_lock(core.mutex), m_engine(core.engine) {}

private:
    std::lock_guard<std::recursive_mutex> m_lock;
    UsingEngine m_engine;
};

// A new reference to object `number`, with the generation the cross-reference table gives it.
pdf_obj *newReference(fz_context *ctx, pdf_document *doc, int number);

// Copies a MuPDF byte buffer into a QByteArray.
QByteArray bytesOf(fz_buffer *buffer);

} // namespace PdfEngine
