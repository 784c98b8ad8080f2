#pragma once
// The original-page pane check ("--original-check FILE", run with "--original"): highlights the
// Read-mode book's sentences one by one, as reading aloud does, and writes what the pane beside the
// book shows: its page at every page start, whether it holds its page, whether each highlight lies
// on the sentence's words, jumps back or moves when the sentence comes again, the annotations and
// the pane's layout; then its highlight and page under the dark theme, whether it follows the book
// when the book scrolls away and back, and whether it holds the reading page. Facts, no verdict;
// the report is written once, atomically, and the application stays open. Without a ready book
// or a pane the report is "original_check failed" and "reason not ready or no pane".

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class DocumentModel;
namespace QCoro { template <typename T> class Task; }

namespace OriginalCheck {

// Starts the check on the window of `model`; returns at once.
void run(DocumentModel &model, const QString &out);

// A run of the book's sentences on one PDF page: the page and the run's first sentence.
struct PageStart {
    int page = 0;
    int first = 0;
    bool operator==(const PageStart &) const = default;
};
// The runs of `pages` (each sentence's page, in order); a page that comes back after another
// starts a run of its own.
QList<PageStart> pageStarts(const QList<int> &pages);

// A highlight lies on its sentence when it is on the sentence's page (`want`) and its key begins
// with the first 16 characters of the sentence's key and ends with the last 16 (a shorter key
// whole at both ends).
bool highlightRight(const QString &highlightKey, const QString &sentenceKey, std::optional<int> page, int want);

// The sentence the book is scrolled to: three after the second run's first, or the book's last
// when fewer follow; none with fewer than two runs or when that sentence lies past the second
// run's page.
std::optional<int> scrollTarget(const QList<PageStart> &starts, const QList<int> &pages);

// Awaits `scrolled` (a script run in the book), then reads `shown` (the pane's page) every 0.1 s
// on the check clock until it is `page`, at most 30 times; answers `shown` read once more.
QCoro::Task<int> settle(int page, QCoro::Task<std::optional<int>> scrolled, std::function<int()> shown);

} // namespace OriginalCheck
