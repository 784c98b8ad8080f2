#pragma once
// The redaction check's script: what it keeps between steps and its helpers, shared by its two
// halves, the marking and the area tool (RedactCheck.cpp) and the mark editing, copies and page
// deletion (RedactCheckCopies.cpp). Everything runs on the GUI thread; the document, its model or
// its window may be gone at any step, and each helper then answers as for a missing model.

#include "RedactCheck.h"

#include "CheckFrame.h"

#include <QByteArray>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

class AnnotatingPDFView;
class DocumentModel;
class QMenu;

namespace RedactCheck {

struct Script {
    QPointer<TavixDocument> document;
    std::shared_ptr<CheckReport> report;
    QStringList words;
    QString file;
    QByteArray starting;
    int annotationBaseline = 0;
    // The area item under way, and what its steps keep for later ones.
    Area area;
    int moveBaseline = 0;
    QRectF resized;

    DocumentModel *model() const;
    AnnotatingPDFView *view() const;
    // The view is in a window of the application.
    bool hasWindow() const;
    // `page` is a page of the model's PDF.
    bool hasPage(long long page) const;
    // The area item's page as the commands take it; -1 when it is no page index at all.
    int page() const;
    int count() const;
    int annotations() const;
    // The last mark of the area item's page; none without one.
    std::optional<QRectF> last() const;
    // The context menu of a right press at a point of the area item's page; none when the page is
    // missing or the view has no window.
    std::unique_ptr<QMenu> rightClick(QPointF point);

    void line(const QString &text) const;
    [[noreturn]] void finish() const;

    QCoro::Task<RedactOutcome> copy(QPointer<TavixDocument> from, QString target);
    QCoro::Task<int> mark(QString item);
    QCoro::Task<int> drag(QString item);
    // On the area item's page shown around `around`: a press at `from`, a drag by half of `by`,
    // the release at `from + by`.
    QCoro::Task<void> gesture(QRectF around, QPointF from, QPointF by);

    QCoro::Task<void> run();
    // The area tool up to "mark_cursor", then the mark editing of the same area item.
    QCoro::Task<void> areaTool();
    QCoro::Task<void> editMarks();
    // From the state lines to the end of the run.
    QCoro::Task<void> copies();
};

using CheckFrame::truth;
// The whole file; none when it cannot be read.
std::optional<QByteArray> fileBytes(const QString &path);

} // namespace RedactCheck
