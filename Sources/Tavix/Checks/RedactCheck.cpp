// The redaction check's frame, its words list and helpers, and the first half of its script: the
// marking loop and, for each area item, the area tool up to the cursor names over the mark.

#include "RedactCheck.h"

#include "CheckWaits.h"
#include "RedactScript.h"
#include "SyntheticInput.h"
#include "Annotate/AnnotatingPDFView.h"
#include "Commands/CommandErrors.h"
#include "Commands/RedactTools.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include <Pdf/PdfFailure.h>

#include <QMenu>

#include <cmath>
#include <limits>

namespace RedactCheck {

namespace {

// How long the watchdog lets a run take, in seconds.
constexpr double timeLimit = 150;

// A piece of the words list read as a number in its usual text form, whatever the locale.
std::optional<double> number(const QString &piece)
{
    if (piece.isEmpty() || piece.front().isSpace() || piece.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = piece.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Seventeen significant digits bring a double back unchanged, so a coordinate written into an
// "@drag:" item and parsed again by area() is the same number.
QString decimal(double value) { return QString::number(value, 'g', 17); }

} // namespace

// Only a FileError becomes none; another exception passes through to the caller.
std::optional<QByteArray> fileBytes(const QString &path)
{
    try {
        return CommandErrors::readWhole(path);
    } catch (const FileError &) {
        return std::nullopt;
    }
}

// "@page" has to match whole, while "@drag:" is a prefix: "@pages" is searched for as a word, and
// "@drag:x" is still an area item, whose numbers area() then refuses.
Item kind(const QString &item)
{
    if (item == QLatin1String("@page"))
        return Item::page;
    if (item.startsWith(QLatin1String("@drag:")))
        return Item::area;
    return Item::word;
}

// "0/100/400/50/40" gives page 0 and a 50 by 40 rectangle at (100, 400). Unreadable pieces are
// dropped before the count, so "0/x/100/400/50/40" gives the same area.
std::optional<Area> area(const QString &text)
{
    QList<double> numbers;
    for (const QString &piece : text.split(u'/', Qt::SkipEmptyParts))
        if (const std::optional<double> value = number(piece))
            numbers.append(*value);
    if (numbers.size() != 5)
        return std::nullopt;
    // 2^63 itself is already outside.
    const double page = std::trunc(numbers[0]);
    // The cast below is undefined for a value that does not fit, so NaN, infinities and pages out
    // of range leave here; -2^63 itself fits and passes. Whether the page exists is left to
    // hasPage().
    if (!std::isfinite(page) || page < -0x1p63 || page >= 0x1p63)
        return std::nullopt;
    return Area{static_cast<long long>(page), numbers[1], numbers[2], numbers[3], numbers[4]};
}

// Normalising lets an area with a negative width or height match its mark: (100, 400, -50, 40)
// becomes (50, 400, 50, 40). A difference of exactly 1 is already too much.
bool near(const std::optional<QRectF> &a, const std::optional<QRectF> &b)
{
    if (!a || !b)
        return false;
    const QRectF r = a->normalized(), s = b->normalized();
    return std::abs(r.x() - s.x()) < 1 && std::abs(r.y() - s.y()) < 1 && std::abs(r.width() - s.width()) < 1
        && std::abs(r.height() - s.height()) < 1;
}

// Line breaks in the notes become spaces, which keeps them on the one report line.
QString say(const QString &key, const RedactOutcome &outcome)
{
    if (outcome.kind == RedactOutcome::Kind::refused)
        return key + QStringLiteral(" refused ") + outcome.message;
    return key + QStringLiteral(" saved ") + (outcome.notes ? QString(*outcome.notes).replace(u'\n', u' ') : QStringLiteral("clean"));
}

// The helpers.

DocumentModel *Script::model() const { return document ? document->model.get() : nullptr; }

AnnotatingPDFView *Script::view() const { return model() ? model()->pdfView() : nullptr; }

// window() answers with the widget itself when no window is above it, so a view standing alone
// does not count.
bool Script::hasWindow() const
{
    const AnnotatingPDFView *v = view();
    return v && v->window() != v;
}

// The comparison is made before any narrowing, so once this holds the page can be cast to int
// without loss.
bool Script::hasPage(long long page) const { return model() && page >= 0 && page < model()->pdf.pageCount(); }

// Without the range test page 4294967296 would narrow to 0 and last() would read the marks of the
// first page; -1 finds none. A result of 0 or more may still lie past the last page, which
// hasPage() tells.
int Script::page() const { return area.page >= 0 && area.page <= std::numeric_limits<int>::max() ? int(area.page) : -1; }

int Script::count() const { return document ? document->redactionCount() : 0; }

// A page whose annotations cannot be read adds nothing. That holds for the baseline and for the
// later count in copies() alike, so the two stay comparable.
int Script::annotations() const
{
    if (!model())
        return 0;
    const PdfDocument &pdf = model()->pdf;
    int all = 0;
    for (int i = 0; i < pdf.pageCount(); ++i) {
        try {
            all += int(pdf.page(i).annotations().size());
        } catch (const PdfFailure &) {
        }
    }
    return all;
}

std::optional<QRectF> Script::last() const
{
    if (!view())
        return std::nullopt;
    const QList<QRectF> marks = view()->redactions().value(page());
    return marks.isEmpty() ? std::nullopt : std::optional<QRectF>(marks.last());
}

std::unique_ptr<QMenu> Script::rightClick(QPointF point)
{
    if (!hasPage(area.page) || !hasWindow())
        return nullptr;
    return std::unique_ptr<QMenu>(view()->menu(SyntheticInput::toView(*view(), page(), point)));
}

void Script::line(const QString &text) const { report->lines.append(text); }

// The watchdog calls this too: cut off in the middle, the script has some other last line and the
// run is not normal. An "after_delete failed" spoils the run even though "done" follows it.
void Script::finish() const
{
    const QStringList &lines = report->lines;
    const bool normal = !lines.isEmpty() && lines.last() == QLatin1String("done")
        && !lines.contains(QStringLiteral("after_delete failed"));
    CheckFrame::finish(report->out, lines, normal, CheckFrame::Write::plain);
}

// The QPointer is a parameter by value, so it lives in the coroutine's frame. A document already
// gone gives a refusal, which say() can report like one from the document itself.
QCoro::Task<RedactOutcome> Script::copy(QPointer<TavixDocument> from, QString target)
{
    if (!from)
        co_return RedactOutcome::refused(QStringLiteral("Lorewick is busy with this PDF."));
    CheckWaits::Continuation<RedactOutcome> made;
    from->redactedCopy(target, made.callback());
    RedactOutcome outcome = co_await made;
    co_return outcome;
}

// Answers with the number of marks added. The -1 of a drag that could not be made passes through,
// so callers test for more than 0.
QCoro::Task<int> Script::mark(QString item)
{
    switch (kind(item)) {
    case Item::page:
        co_return document ? document->markWholePage() : 0;
    case Item::area: {
        auto dragging = drag(item);
        const int added = co_await std::move(dragging);
        co_return added;
    }
    case Item::word:
        break;
    }
    // model() goes through the document, so past this test the document is there as well.
    if (!model())
        co_return 0;
    QMap<int, QList<QRectF>> found;
    for (const auto &[page, rects] : Redaction::marks(item, model()->pdf))
        found[page] = rects;
    co_return document->addRedactions(found, false);
}

// Returns -1 when the drag could not be made, as distinct from 0 for a drag that left no mark.
QCoro::Task<int> Script::drag(QString item)
{
    const std::optional<Area> dragged = RedactCheck::area(item.mid(6));
    if (!dragged || !hasPage(dragged->page) || !hasWindow())
        co_return -1;
    const int page = int(dragged->page);
    view()->goToPage(page);
    const auto shown = CheckWaits::sleep(0.3);
    co_await shown;
    // The wait lets other events run, and the page or the window may have gone meanwhile.
    if (!hasPage(page) || !hasWindow())
        co_return -1;
    const int before = count();
    // The command switches the mode over, so calling it while marking is on would turn it off just
    // before the press.
    if (!view()->markingArea())
        document->markAreaForRedaction();
    AnnotatingPDFView &v = *view();
    // For "@drag:0/100/400/50/40" the press is at (100, 400), the drag passes (125, 420) and the
    // release is at (150, 440). With zero width and height all three fall on one point, which
    // makes a click.
    const QPointF from(dragged->x, dragged->y);
    SyntheticInput::mouseDown(v, page, from);
    SyntheticInput::mouseDragged(v, page, from + QPointF(dragged->width, dragged->height) * 0.5);
    SyntheticInput::mouseUp(v, page, from + QPointF(dragged->width, dragged->height));
    co_return count() - before;
}

// The script.

QCoro::Task<void> Script::run()
{
    const auto settle = CheckWaits::sleep(0.8);
    co_await settle;
    const std::optional<QByteArray> bytes = file.isEmpty() ? std::nullopt : fileBytes(file);
    if (!model() || !bytes) {
        // finish() does not return, so the code below is reached only with a model and the file's
        // bytes.
        line(QStringLiteral("error no file"));
        finish();
    }
    // Both are taken before the first copy or mark; copies() compares the file on disk and the
    // annotations with them later.
    starting = *bytes;
    annotationBaseline = annotations();

    // Asked for ahead of the marking loop. Its target is the "none.pdf" that copies() later looks
    // for as a stray file.
    auto emptyCopy = copy(document, CheckFrame::artefact(report->out, QStringLiteral("none.pdf")));
    const RedactOutcome empty = co_await std::move(emptyCopy);
    line(say(QStringLiteral("empty"), empty));

    for (const QString &item : std::as_const(words)) {
        auto marking = mark(item);
        const int added = co_await std::move(marking);
        line(QStringLiteral("marked ") + item + u' ' + truth(added > 0));
        if (kind(item) == Item::area) {
            const std::optional<Area> parsed = RedactCheck::area(item.mid(6));
            if (!parsed) {
                line(QStringLiteral("area_spec bad"));
                continue;
            }
            // Set before the area steps run, because page(), last() and rightClick() read the area
            // from here.
            area = *parsed;
            auto tool = areaTool();
            co_await std::move(tool);
            auto editing = editMarks();
            co_await std::move(editing);
            continue;
        }
        // The same word or page is marked a second time, to report how many marks a repetition
        // adds.
        auto marking2 = mark(item);
        const int again = co_await std::move(marking2);
        line(QStringLiteral("marked_again ") + item + u' ' + QString::number(again));
    }
    auto rest = copies();
    co_await std::move(rest);
}

// `by` is in page space with y up, so (300, -300) goes right and down. The page is tested again
// after the wait, and only then are the events sent to the scrolled view.
QCoro::Task<void> Script::gesture(QRectF around, QPointF from, QPointF by)
{
    if (!hasPage(area.page) || !hasWindow())
        co_return;
    view()->goTo(page(), around);
    const auto shown = CheckWaits::sleep(0.2);
    co_await shown;
    if (!hasPage(area.page) || !hasWindow())
        co_return;
    AnnotatingPDFView &v = *view();
    SyntheticInput::mouseDown(v, page(), from);
    SyntheticInput::mouseDragged(v, page(), from + by * 0.5);
    SyntheticInput::mouseUp(v, page(), from + by);
}

QCoro::Task<void> Script::areaTool()
{
    const Area a = area;
    // The focus is taken away first, so that "area_focus" tells whether the click itself brought
    // it to the view.
    if (hasWindow())
        if (QWidget *focused = view()->window()->focusWidget())
            focused->clearFocus();

    // A drag of no size, 2 points right of and above the item's starting point: for (100, 400) it
    // is a click at (102, 402).
    auto clicking = drag(QStringLiteral("@drag:%1/%2/%3/0/0").arg(a.page).arg(decimal(a.x + 2), decimal(a.y + 2)));
    const int click = co_await std::move(clicking);
    line(QStringLiteral("area_click ") + QString::number(click));
    line(QStringLiteral("area_focus ") + truth(hasWindow() && view()->window()->focusWidget() == view()));
    line(QStringLiteral("area_mode ") + truth(view() && view()->markingArea()));
    if (view())
        SyntheticInput::escape(*view());
    line(QStringLiteral("area_esc ") + truth(view() && view()->markingArea()));

    // Switching goes through the document, as the menu command does; without a model it does nothing.
    const auto toggle = [this] {
        if (document)
            document->markAreaForRedaction();
        return view() && view()->markingArea();
    };
    // If Escape left the mode off, the three calls give on, off and on again, and the rectangle
    // tool is then chosen while marking is on.
    const bool first = toggle();
    const bool second = toggle();
    line(QStringLiteral("area_menu ") + truth(first) + u' ' + truth(second));
    toggle();
    if (model())
        model()->setTool(AnnotationKind::rectangle);
    line(QStringLiteral("area_tool ") + truth(view() && view()->markingArea()));
    if (model())
        model()->setTool(std::nullopt);
    // The last mark should still be the item's own; a mark left by the click would take its place
    // and fail the comparison.
    line(QStringLiteral("area_rect ") + truth(near(last(), a.rect())));

    // Moving and resizing should change the mark in place, so the differences from this count are
    // 0 unless a gesture adds or removes one. editMarks() uses it again.
    moveBaseline = count();
    toggle();
    const QPointF centre(a.x + a.width * 0.5, a.y + a.height * 0.5);
    auto moving = gesture(QRectF(centre - QPointF(60, 60), QSizeF(120, 120)), centre, QPointF(300, -300));
    co_await std::move(moving);
    // An area (100, 400, 50, 40) moves to (400, 100, 50, 40). The corner is then gripped at (449,
    // 139), and dragging it by (20, 10) with the opposite corner fixed gives (400, 100, 70, 50).
    const QRectF moved = a.rect().translated(300, -300);
    line(QStringLiteral("mark_move ") + truth(near(last(), moved)) + u' ' + QString::number(count() - moveBaseline));

    const QPointF corner = moved.normalized().bottomRight() - QPointF(1, 1); // y up: the upper right
    auto resizing = gesture(QRectF(corner - QPointF(60, 60), QSizeF(120, 120)), corner, QPointF(20, 10));
    co_await std::move(resizing);
    resized = QRectF(moved.normalized().topLeft(), moved.normalized().size() + QSizeF(20, 10));
    line(QStringLiteral("mark_resize ") + truth(near(last(), resized)) + u' ' + QString::number(count() - moveBaseline));

    const QString before = view() ? view()->lastMarkCursor() : QString();
    QStringList names;
    const QRectF r = resized;
    // The points are the middle, the upper right corner, the right edge and a place 40 points
    // beyond it; for (400, 100, 70, 50) they are (435, 125), (469, 149), (469, 125) and (510,
    // 125).
    for (const QPointF &at : {r.center(), QPointF(r.right() - 1, r.bottom() - 1), QPointF(r.right() - 1, r.center().y()),
                              QPointF(r.right() + 40, r.center().y())}) {
        if (!hasPage(area.page) || !hasWindow())
            break;
        SyntheticInput::mouseMoved(*view(), page(), at);
        names << view()->lastMarkCursor();
    }
    line(QStringLiteral("mark_cursor ") + before + u' ' + names.join(u','));
}

namespace {

// The shared pointer in this coroutine's frame keeps the script alive across the waits; run()
// itself holds only a bare `this`.
QCoro::Task<void> start(std::shared_ptr<Script> script)
{
    auto running = script->run();
    co_await std::move(running);
}

} // namespace

void run(TavixDocument &document, const QString &out, const QStringList &words)
{
    auto script = std::make_shared<Script>();
    script->document = &document;
    script->report = std::make_shared<CheckReport>(CheckReport{out, CheckFrame::Write::plain, {}, {}});
    script->words = words;
    script->file = document.filePath();
    // Armed before the start, since the script runs at once up to its first wait. The task
    // returned by start() is not kept: the coroutine goes on without it.
    CheckFrame::watchdog(timeLimit, script->report, [script] { script->finish(); });
    start(script);
}

} // namespace RedactCheck
