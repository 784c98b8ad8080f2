#pragma once

#include <Pdf/PdfDocument.h>

#include <QHash>
#include <QSet>

#include <mutex>

// The page handles a view keeps, shared by the GUI thread and the workers. A held page keeps its
// drawing made, so tiles of it are quick; loading a page and letting it go both take the
// document's lock, so drawing does both on worker threads and the GUI thread never waits for them.
class PageHandles {
public:
    explicit PageHandles(const PdfDocument &document) : m_document(document) {}

    // Loads the page when no handle is held; any thread. Throws PdfFailure.
    PdfPage get(int index);
    // Lets go of the pages not in `keep` once more than `slack` others are held; the handles are
    // released on a worker thread.
    void keepOnly(const QSet<int> &keep, int slack);

private:
    std::mutex m_mutex;
    PdfDocument m_document;
    QHash<int, PdfPage> m_pages;
};
