#include "Engine.h"

#include <QByteArray>

namespace PdfEngine {
namespace {

// Recursive: while the engine's store holds its allocation lock to compare two keys, comparing
// objects can reach the cross-reference table, which may allocate and take that lock again.
std::recursive_mutex engineLocks[FZ_LOCK_MAX];

void lockEngine(void *, int lock) { engineLocks[lock].lock(); }
void unlockEngine(void *, int lock) { engineLocks[lock].unlock(); }

// MuPDF reports warnings and errors on standard error; this layer reports failures itself.
void quiet(void *, const char *) {}

fz_context *baseContext()
{
    static fz_context *base = [] {
        fz_locks_context locks{nullptr, lockEngine, unlockEngine};
        fz_context *ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
        if (!ctx)
            std::abort();
        fz_set_warning_callback(ctx, quiet, nullptr);
        fz_set_error_callback(ctx, quiet, nullptr);
        return ctx;
    }();
    return base;
}

fz_context *cloneContext()
{
    fz_context *ctx = fz_clone_context(baseContext());
    if (!ctx)
        std::abort();
    fz_set_warning_callback(ctx, quiet, nullptr);
    fz_set_error_callback(ctx, quiet, nullptr);
    return ctx;
}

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

fz_context *context()
{
    if (!current) {
        current = cloneContext();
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
