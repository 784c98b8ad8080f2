#include "Engine.h"

#include <QByteArray>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <utility>

namespace PdfEngine {

// One of the engine's locks. Recursive: while the engine's store holds its allocation lock to
// compare two keys, comparing objects can reach the cross-reference table, which may allocate and
// take that lock again. It spins a little before it sleeps: the engine holds its locks for a few
// instructions at a time (a reference count, a glyph looked up), and putting a waiting thread to
// sleep and waking it again costs far more than the wait, many times a page when pages are drawn
// side by side.
class EngineLock {
public:
    void lock()
    {
        const std::thread::id me = std::this_thread::get_id();
        if (m_owner.load(std::memory_order_relaxed) == me) {
            ++m_depth;
            return;
        }
        bool taken = false;
        for (int i = 0; i < spins && !taken; ++i) {
            taken = m_mutex.try_lock();
#if defined(__x86_64__) || defined(__i386__)
            if (!taken)
                __builtin_ia32_pause();
#endif
        }
        if (!taken)
            m_mutex.lock();
        m_owner.store(me, std::memory_order_relaxed);
        m_depth = 1;
    }
    void unlock()
    {
        if (--m_depth > 0)
            return;
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }

private:
    static constexpr int spins = 200;
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner;
    int m_depth = 0; // only the owner reads or writes it
};

struct LockSet {
    EngineLock locks[FZ_LOCK_MAX];
};

namespace {

LockSet sharedLocks;

void lockEngine(void *set, int lock) { static_cast<LockSet *>(set)->locks[lock].lock(); }
void unlockEngine(void *set, int lock) { static_cast<LockSet *>(set)->locks[lock].unlock(); }

// MuPDF reports warnings and errors on standard error; this layer reports failures itself.
void quiet(void *, const char *) {}

// The largest allocation this thread's engine work may make now; none when 0.
thread_local size_t ceiling = 0;

// Drawing a page or a tile makes a pixmap as large as the drawing for the page's transparency
// group and drops it at the end. Handed back to the C library, a block that large goes back to the
// system and returns as fresh page faults on the next drawing. Each thread keeps the last two
// (a themed page is studied small, then drawn whole).
constexpr size_t keptLeast = 256 << 10;
constexpr size_t keptMost = 8 << 20;
// Plain data, so that it stays usable after the thread's destructors have run: the engine may
// still free blocks then (a context dropped at exit), and those go straight back.
struct KeptBlocks {
    struct Block {
        void *data = nullptr;
        size_t size = 0;
    };
    Block blocks[2]; // the newest first
    bool closed = false;

    void *take(size_t size)
    {
        if (closed || size < keptLeast)
            return nullptr;
        for (Block &b : blocks)
            if (b.data && size <= b.size && size > b.size / 2)
                return std::exchange(b, {}).data;
        return nullptr;
    }
    // False when the block is not worth keeping.
    bool keep(void *data);
};
thread_local KeptBlocks kept;

// Frees what this thread keeps when it ends.
struct KeptBlocksEnd {
    ~KeptBlocksEnd()
    {
        for (KeptBlocks::Block &b : kept.blocks)
            std::free(std::exchange(b, {}).data);
        kept.closed = true;
    }
};
thread_local KeptBlocksEnd keptEnd;

bool KeptBlocks::keep(void *data)
{
    const size_t size = malloc_usable_size(data);
    if (closed || size < keptLeast || size > keptMost)
        return false;
    (void)&keptEnd; // made on this thread's first block, so that its end frees them
    std::free(blocks[1].data);
    blocks[1] = blocks[0];
    blocks[0] = {data, size};
    return true;
}

void *allocate(void *, size_t size)
{
    if (ceiling && size > ceiling)
        return nullptr;
    if (void *block = kept.take(size))
        return block;
    return std::malloc(size);
}
void *reallocate(void *, void *old, size_t size) { return ceiling && size > ceiling ? nullptr : std::realloc(old, size); }
void release(void *, void *p)
{
    if (p && !kept.keep(p))
        std::free(p);
}

fz_context *newBase(LockSet *set)
{
    fz_locks_context locks{set, lockEngine, unlockEngine};
    fz_alloc_context allocator{nullptr, allocate, reallocate, release};
    fz_context *ctx = fz_new_context(&allocator, &locks, FZ_STORE_DEFAULT);
    if (!ctx)
        std::abort();
    fz_set_warning_callback(ctx, quiet, nullptr);
    fz_set_error_callback(ctx, quiet, nullptr);
    return ctx;
}

fz_context *cloneOf(fz_context *base)
{
    fz_context *ctx = fz_clone_context(base);
    if (!ctx)
        std::abort();
    fz_set_warning_callback(ctx, quiet, nullptr);
    fz_set_error_callback(ctx, quiet, nullptr);
    return ctx;
}

// The family of work that reads no document: buffers, drawings made from scratch.
fz_context *looseBase()
{
    static fz_context *base = newBase(&sharedLocks);
    return base;
}

// The innermost engine scope on this thread.
thread_local UsingEngine *innermost = nullptr;

std::atomic<std::uint64_t> nextSerial{1};

// The family this thread asked for last, by serial, and its clone: a document's calls come in runs.
thread_local std::uint64_t lastSerial = 0;
thread_local fz_context *lastClone = nullptr;

// This thread's context, and whether the thread's own objects have already been destroyed. Both are
// trivially destructible, so they can still be read after that: at exit, objects with static
// storage (a document kept in a static, say) are destroyed after the main thread's objects.
thread_local fz_context *current = nullptr;
thread_local bool threadEnded = false;

// Drops the thread's context when the thread ends.
struct ThreadEnd {
    ~ThreadEnd()
    {
        fz_drop_context(current);
        current = nullptr;
        threadEnded = true;
    }
};

} // namespace

Engine::Engine(EngineLocks locks)
    : m_serial(nextSerial++),
      m_ownLocks(locks == EngineLocks::own ? std::make_unique<LockSet>() : nullptr),
      m_base(newBase(m_ownLocks ? m_ownLocks.get() : &sharedLocks))
{
}

Engine::~Engine()
{
    // No thread works in the family any more: its documents are gone.
    for (const auto &[thread, ctx] : m_clones)
        fz_drop_context(ctx);
    fz_drop_context(m_base);
}

fz_context *Engine::forThisThread()
{
    if (lastSerial == m_serial)
        return lastClone;
    std::lock_guard lock(m_mutex);
    fz_context *&ctx = m_clones[std::this_thread::get_id()];
    // A clone left by an ended thread whose id came back is free to use.
    if (!ctx)
        ctx = cloneOf(m_base);
    lastSerial = m_serial;
    lastClone = ctx;
    return ctx;
}

size_t setAllocationCeiling(size_t bytes) { return std::exchange(ceiling, bytes); }

UsingEngine::UsingEngine(Engine &engine)
    : m_engine(&engine),
      m_ctx(innermost && innermost->m_engine == &engine ? innermost->m_ctx : engine.forThisThread()),
      m_outer(innermost)
{
    if (m_outer)
        m_outer->m_inner = this;
    innermost = this;
}

UsingEngine::~UsingEngine()
{
    if (m_outer)
        m_outer->m_inner = m_inner;
    if (m_inner)
        m_inner->m_outer = m_outer;
    else
        innermost = m_outer;
}

fz_context *context()
{
    if (innermost)
        return innermost->m_ctx;
    if (!current) {
        current = cloneOf(looseBase());
        // An engine object that outlives the thread's own objects gets a context of its own, which
        // the end of the process takes with it.
        if (!threadEnded) {
            thread_local ThreadEnd end;
            (void)end;
        }
    }
    return current;
}

pdf_obj *newReference(fz_context *ctx, pdf_document *doc, int number)
{
    pdf_xref_entry *entry = number > 0 && number < pdf_xref_len(ctx, doc) ? pdf_get_xref_entry(ctx, doc, number) : nullptr;
    return pdf_new_indirect(ctx, doc, number, entry ? entry->gen : 0);
}

QByteArray bytesOf(fz_buffer *buffer)
{
    if (!buffer)
        return {};
    unsigned char *data = nullptr;
    size_t size = fz_buffer_storage(context(), buffer, &data);
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace PdfEngine
