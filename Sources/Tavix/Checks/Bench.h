#pragma once
// The launch benchmark ("--bench FILE"): how long the process took to its first document window and
// to its first drawn page, then the scroll benchmark on the same report. With "--bench-quit" the
// application quits once it is done (status 1 when it could not walk a document). Also the page
// snapshot that the snapshot task writes.

#include <QString>

class DocumentModel;
class PdfView;

namespace Bench {

// Removes what an earlier run left at `out`: a file, or a symbolic link itself; never a folder.
void removeReport(const QString &out);

// Starts the benchmark on the window of `model`; returns at once.
void run(DocumentModel &model, const QString &out);

// The view's current page (else its first) at twice its media box, drawn in the page theme, as a
// PNG at `path`; nothing without a page.
void snapshot(DocumentModel &model, const QString &path);

} // namespace Bench
