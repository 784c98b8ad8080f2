// The assistant check's frame, the procedures its steps share, and steps 0 to 6: off, consent,
// on, a prepared question, the whole answer with its three verdicts, and the cited page opened.

#include "ClaudeCheck.h"

#include "CheckWaits.h"
#include "ClaudeScript.h"
#include "Annotate/AnnotatingPDFView.h"
#include "App/LaunchOptions.h"
#include "Document/DocumentModel.h"

namespace ClaudeCheck {

namespace {

// How long the watchdog lets a run take, in seconds.
constexpr double timeLimit = 90;

} // namespace

// The word a verdict gets in the report; a quote moved from page 3 reads "moved(from: 3)". The
// uncited kind leaves the switch for the last return.
QString checkName(const CitedSentence::Check &check)
{
    switch (check.kind) {
    case CitedSentence::Check::Kind::moved:
        return QStringLiteral("moved(from: %1)").arg(check.from);
    case CitedSentence::Check::Kind::verified:
        return QStringLiteral("verified");
    case CitedSentence::Check::Kind::quoteNotFound:
        return QStringLiteral("quoteNotFound");
    case CitedSentence::Check::Kind::quoteTooShort:
        return QStringLiteral("quoteTooShort");
    case CitedSentence::Check::Kind::uncited:
        break;
    }
    return QStringLiteral("uncited");
}

std::optional<int> currentPageNumber(const DocumentModel *model)
{
    if (!model)
        return std::nullopt;
    const int page = model->pdfView()->currentPage();
    // The view counts from 0 and reports from 1: index 0 becomes page 1, and a negative index
    // means no page.
    return page >= 0 ? std::optional<int>(page + 1) : std::nullopt;
}

// The refusal to print when the scan file, which the check overwrites, is also one of its inputs;
// none when either option is absent.
std::optional<QString> launchRefusal(const LaunchOptions &options, const QStringList &documents)
{
    if (!options.claudeCheck || !options.claudeScan)
        return std::nullopt;
    // Both sides of the comparison go through resolved(), so that two spellings of one path can
    // meet.
    const QString scan = LaunchArguments::resolved(*options.claudeScan);
    QStringList kept = documents;
    if (options.claudeText)
        kept.prepend(*options.claudeText);
    for (const QString &file : kept)
        if (LaunchArguments::resolved(file) == scan)
            return QStringLiteral("lorewick: the assistant check replaces %1 (--claude-scan); it cannot also be the text PDF or a "
                                  "document to open.")
                .arg(*options.claudeScan);
    return std::nullopt;
}

// The procedures.

void Script::fact(const QString &line, bool holds)
{
    report->lines.append(holds ? line : line + QStringLiteral(" WRONG"));
    // One wrong fact makes the whole run fail, since nothing here sets the flag back to true; the
    // script still goes on to the next fact.
    ok = ok && holds;
}

// Ends the process, so callers need no return after it. The line added here is the last one, and
// it is what the exit status is judged by.
void Script::finish(bool verdict) const
{
    report->lines.append(verdict ? QStringLiteral("claude ok") : QStringLiteral("claude FAILED"));
    report->finish();
}

QList<CitedSentence> Script::lastSentences() const
{
    // Empty both without turns and when the last turn has no answer.
    if (claude->turns().isEmpty() || !claude->turns().last().answer)
        return {};
    return claude->turns().last().answer->sentences;
}

QCoro::Task<void> Script::prepare(std::optional<SmartTask> task)
{
    auto preparing = claude->prepare(std::move(task));
    co_await std::move(preparing);
}

QCoro::Task<void> Script::confirmAndWait()
{
    CheckWaits::Continuation<> answered;
    claude->afterAnswer = [this, done = answered.callback()] {
        claude->afterAnswer = nullptr;
        done();
    };
    // Confirmed only after the callback is in place. An answer that arrives before the await is
    // kept by the continuation, and the await then goes on at once.
    claude->confirm();
    co_await answered;
}

// Asks one question in either of two ways. With cancelEarly the result says whether it was
// cancelled while text was arriving; otherwise it says whether the answer came and part of it was
// seen beforehand.
QCoro::Task<bool> Script::ask(bool cancelEarly)
{
    claude->setQuestion(QStringLiteral("Stream it?"));
    auto preparing = prepare(std::nullopt);
    co_await std::move(preparing);
    const auto look = [this] { return claude->busy() && !claude->arriving().isEmpty(); };
    if (cancelEarly) {
        claude->confirm();
        bool cancelled = false;
        // At most 400 pauses of 5 ms, about two seconds, to catch the answer half arrived.
        for (int i = 0; i < 400 && !cancelled; ++i) {
            if (look()) {
                claude->cancel();
                cancelled = true;
            }
            const auto pause = CheckWaits::sleep(0.005);
            co_await pause;
        }
        // Leaves time for anything still under way after the cancel to settle before the caller
        // looks at the result.
        const auto settle = CheckWaits::sleep(0.6);
        co_await settle;
        co_return cancelled;
    }
    auto came = std::make_shared<bool>(false);
    claude->afterAnswer = [this, came] {
        claude->afterAnswer = nullptr;
        *came = true;
    };
    claude->confirm();
    bool seen = false;
    // Up to 2000 pauses of 5 ms, about ten seconds. The look comes before each pause, so a partial
    // answer is noticed while it is still growing.
    for (int i = 0; i < 2000 && !*came; ++i) {
        seen = seen || look();
        const auto pause = CheckWaits::sleep(0.005);
        co_await pause;
    }
    // An answer that arrived in one piece, with no partial text seen, counts as not streamed.
    co_return *came && seen;
}

QCoro::Task<QPointer<DocumentModel>> Script::waitOpened()
{
    // The callback and this coroutine share the holder, and the pointer inside turns null if the
    // opened model goes away.
    auto kept = std::make_shared<QPointer<DocumentModel>>();
    claude->opened = [kept](DocumentModel *model) { *kept = model; };
    // Gives up after 50 pauses of 0.1 s, about five seconds, and then answers a null pointer.
    for (int i = 0; i < 50 && !*kept; ++i) {
        const auto pause = CheckWaits::sleep(0.1);
        co_await pause;
    }
    claude->opened = nullptr;
    QPointer<DocumentModel> opened = *kept;
    co_return opened;
}

// Steps 0 to 6.

QCoro::Task<void> Script::run()
{
    const auto settle = CheckWaits::sleep(0.8);
    co_await settle;
    // finish() does not return, so the model is there for the lines below.
    if (!model)
        finish(false);
    model->setClaudeShown(true);
    // Every procedure above works through this pointer, so it is set before the first of them is
    // called.
    claude = &model->claude();
    claude->setQuestion(QStringLiteral("What is this paper about?"));
    const auto reads = [] { return keys()->count(); };

    auto off = prepare(std::nullopt);
    co_await std::move(off);
    // Confirming while the assistant is off must do nothing: no request goes out and the key is
    // not even read.
    claude->confirm();
    fact(QStringLiteral("off shown %1 pending %2 sent %3 key_reads %4")
             .arg(truth(model->claudeShown()), truth(claude->pending().has_value()))
             .arg(sent())
             .arg(reads()),
         model->claudeShown() && !claude->pending() && sent() == 0 && reads() == 0);

    // Turning on only raises the question of consent. Until agree() is called the switch stays
    // off, and preparing again must still send nothing.
    claude->turnOn();
    auto consent = prepare(std::nullopt);
    co_await std::move(consent);
    fact(QStringLiteral("consent asked %1 on %2 sent %3 key_reads %4")
             .arg(truth(claude->askingConsent()), truth(claude->switches().enabled))
             .arg(sent())
             .arg(reads()),
         claude->askingConsent() && !claude->switches().enabled && sent() == 0 && reads() == 0);

    claude->agree();
    fact(QStringLiteral("on %1 has_key %2").arg(truth(claude->switches().enabled), truth(claude->hasKey())), claude->ready());

    auto question = prepare(std::nullopt);
    co_await std::move(question);
    // Preparing must leave a request with a price in its estimate, and nothing may be sent before
    // it is confirmed.
    const std::optional<ClaudePanelModel::Pending> pending = claude->pending();
    const QString estimate = pending ? pending->request.estimate().line() : QString();
    fact(QStringLiteral("prepared pages %1 estimate %2 sent %3").arg(pending ? pending->request.pages.size() : 0).arg(estimate).arg(sent()),
         pending && estimate.contains(u'$') && sent() == 0);

    auto sending = confirmAndWait();
    co_await std::move(sending);
    const QList<QByteArray> bodies = fake->bodies();
    const QString body = bodies.isEmpty() ? QString() : QString::fromUtf8(bodies.first());
    const bool markers = body.contains(PageMarkers::open(1));
    const bool pdfBytes = body.contains(QStringLiteral("%PDF"));
    // Looks for the first nine characters only, so a key cut short in the body is found as well.
    const bool keyInBody = body.contains(dummyKey.left(9));
    fact(QStringLiteral("sent %1 markers %2 pdf_bytes %3 key_in_body %4").arg(sent()).arg(truth(markers), truth(pdfBytes), truth(keyInBody)),
         sent() == 1 && markers && !pdfBytes && !keyInBody);

    const QList<CitedSentence> sentences = lastSentences();
    QStringList checks, pages;
    for (const CitedSentence &sentence : sentences) {
        checks << checkName(sentence.check);
        pages << (sentence.page ? QString::number(*sentence.page) : QStringLiteral("-"));
    }
    // Reported for the reader but not part of the verdict, which rests on the three checks in this
    // order and on page 2 for the first sentence.
    const bool cost = !claude->turns().isEmpty() && claude->turns().last().answer && claude->turns().last().answer->cost;
    fact(QStringLiteral("answer sentences %1 checks %2 pages %3 cost %4").arg(sentences.size()).arg(checks.join(u','), pages.join(u','), truth(cost)),
         checks == QStringList{"verified", "quoteNotFound", "uncited"} && !sentences.isEmpty() && sentences.first().page == 2);

    model->go(1);
    if (!sentences.isEmpty())
        claude->open(sentences.first(), std::nullopt);
    const auto shown = CheckWaits::sleep(1);
    co_await shown;

    const AnnotatingPDFView *view = model->pdfView();
    const int page = currentPageNumber(model).value_or(0);
    // Line breaks become spaces so that a selection running over two lines can match the quote.
    const QString selection = view->text(view->currentSelection()).replace(u'\n', u' ');
    const QString quote = sentences.isEmpty() ? QStringLiteral("-") : sentences.first().quote;
    // Only the first eight characters are compared, without regard to case: "The model learns" is
    // tested as "the mode".
    fact(QStringLiteral("opened page %1 selection %2").arg(page).arg(selection),
         page == 2 && !selection.isEmpty() && quote.toLower().startsWith(selection.left(8).toLower()));

    claude->settings().setStreaming(true);
    // Counted before the streamed question adds its own turn, so the later steps can tell the old
    // turns from the new.
    turnsBefore = claude->turns().size();
    auto asking = ask(false);
    streamed = co_await std::move(asking);
    auto rest = later();
    co_await std::move(rest);
}

namespace {

// Holds the script in its own coroutine frame, which keeps it alive while run() is suspended.
QCoro::Task<void> start(std::shared_ptr<Script> script)
{
    auto running = script->run();
    co_await std::move(running);
}

} // namespace

void run(DocumentModel &model, const QString &out)
{
    auto script = std::make_shared<Script>();
    script->model = &model;
    // The normal end must match the line that finish() appends for a good verdict, or a passing
    // run would leave with status 1.
    script->report = std::make_shared<CheckReport>(CheckReport{out, CheckFrame::Write::plain, {}, {QStringLiteral("claude ok")}});
    // Armed before the script starts, so even its first wait is covered. After 90 seconds the
    // report ends with "timeout" and "claude FAILED", and the status is 1.
    CheckFrame::watchdog(timeLimit, script->report, [script] { script->finish(false); });
    start(script);
}

} // namespace ClaudeCheck
