#pragma once
// The page commands' vocabulary: what a file rewrite comes to, page plans, and the sentences for
// the failures of page rewrites.

#include <TavixPDF/PageTreePlan.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

class TavixDocument;

namespace PageTools {

// A rewrite either reopened the file as a new document, or failed with a message to show.
struct Outcome {
    enum class Kind { done, failed };
    Kind kind = Kind::failed;
    QPointer<TavixDocument> document; // done
    QString message;                  // failed

    static Outcome done(TavixDocument *document);
    static Outcome failed(const QString &message);
};

// Every page of a file of `count` pages, in order.
QList<PageTree::Item> all(int count);
// The pages with `from` taken out and put back at index `onto`; none when that moves nothing or
// either index is not a page.
std::optional<QList<PageTree::Item>> dropPlan(int from, int onto, int count);

// The sentence for a failure of a page rewrite, an insertion or an extract.
QString describe(std::exception_ptr error);

} // namespace PageTools
