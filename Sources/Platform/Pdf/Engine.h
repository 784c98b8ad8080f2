#pragma once

// Internal to the engine layer: MuPDF contexts, error handling and ownership.
// Nothing outside Sources/Platform/Pdf includes this header.

#include "PdfFailure.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QString>

#include <cstdio>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace PdfEngine {

// This thread's MuPDF context, cloned with locks from the process's base context on first use
// and dropped when the thread ends.
fz_context *context();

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
    if (failed)
        throw failure;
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

    // After a change of page `index`'s annotations, under the lock: drops the page's annotation
    // drawing and makes the engine read the page's annotations again.
    void annotationsChanged(int index);
    // Calls the listeners with `index`; without the lock, so that they may draw and read at once.
    void tellListeners(int index);
};

using Lock = std::lock_guard<std::recursive_mutex>;

// A new reference to object `number`, with the generation the cross-reference table gives it.
pdf_obj *newReference(fz_context *ctx, pdf_document *doc, int number);

// Copies a MuPDF byte buffer into a QByteArray.
QByteArray bytesOf(fz_buffer *buffer);

} // namespace PdfEngine
