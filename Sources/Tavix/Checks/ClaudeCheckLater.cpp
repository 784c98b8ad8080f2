// The assistant check's steps 7 to 14: streamed, refused and cancelled answers, switching off,
// a second panel on the same settings, a scan that gets text, and the two ready-made tasks.

#include "CheckWaits.h"
#include "ClaudeScript.h"
#include "Annotate/AnnotatingPDFView.h"
#include "App/LaunchOptions.h"
#include "Document/DocumentModel.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ClaudeCheck {

namespace {

// In the order of the three sentences the fake transport answers with.
const QStringList expectedChecks = {"verified", "quoteNotFound", "uncited"};

QString nameOf(const std::optional<QString> &path) { return path ? QFileInfo(*path).fileName() : QStringLiteral("-"); }

// Compares absolute, cleaned paths, so "a/../text.pdf" equals "text.pdf" seen from the same
// folder. Links are not resolved, and a missing path equals nothing.
bool sameFile(const std::optional<QString> &a, const QString &b)
{
    return a && QDir::cleanPath(QFileInfo(*a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// Gives -1 for a file that cannot be opened, which no count of prepared pages can equal, so the
// facts that compare with it fail.
int pageCount(const QString &path)
{
    try {
        return PdfDocument::open(path).pageCount();
    } catch (const PdfFailure &) {
        return -1;
    }
}

QStringList checks(const QList<CitedSentence> &sentences)
{
    QStringList names;
    for (const CitedSentence &sentence : sentences)
        names << checkName(sentence.check);
    return names;
}

} // namespace

// Runs the steps in order on one assistant and one fake transport, each starting from the state
// the step before it left. Moving a step means checking the switch, the sources, the range and the
// count of sent requests that later steps rely on.
QCoro::Task<void> Script::later()
{
    // 7. The streamed answer of step 6.
    {
        const QList<QByteArray> bodies = fake->bodies();
        // The last body recorded is that of step 6, as nothing has been sent since. The search
        // needs compact JSON, with no space after the colon.
        const bool bodyStream = !bodies.isEmpty() && QString::fromUtf8(bodies.last()).contains(QStringLiteral("\"stream\":true"));
        const qsizetype turns = claude->turns().size() - turnsBefore;
        const QStringList names = checks(lastSentences());
        // Sentences shown while a reply streams must be gone once the turn holds the answer;
        // otherwise they would appear twice.
        const qsizetype left = claude->arriving().size();
        fact(QStringLiteral("streamed early %1 body_stream %2 turns +%3 checks %4 left %5")
                 .arg(truth(streamed), truth(bodyStream))
                 .arg(turns)
                 .arg(names.join(u','))
                 .arg(left),
             streamed && bodyStream && turns == 1 && names == expectedChecks && left == 0);
    }

    // 8. A streamed answer that ends refused.
    {
        // Must come before the question, because the transport reads the switch when the request
        // reaches it.
        fake->setRefuse(true);
        const qsizetype before = claude->turns().size();
        auto asking = ask(false);
        const bool refused = co_await std::move(asking);
        const bool hasTurn = !claude->turns().isEmpty();
        const bool answer = hasTurn && claude->turns().last().answer.has_value();
        const bool error = hasTurn && claude->turns().last().error.has_value();
        const qsizetype left = claude->arriving().size();
        // Sentences have to arrive before the refusal, and yet the finished turn keeps an error
        // and no answer.
        fact(QStringLiteral("refused early %1 answer %2 error %3 left %4").arg(truth(refused), truth(answer), truth(error)).arg(left),
             refused && claude->turns().size() == before + 1 && !answer && error && left == 0);
    }

    // 9. A streamed answer cancelled while its sentences arrive.
    {
        // Switched back so that the cancelling, and not a refusal, is what ends this reply.
        fake->setRefuse(false);
        const qsizetype before = claude->turns().size();
        auto asking = ask(true);
        const bool cancelled = co_await std::move(asking);
        const qsizetype turns = claude->turns().size() - before;
        const qsizetype left = claude->arriving().size();
        const std::optional<ClaudePanelModel::Turn> last =
            claude->turns().isEmpty() ? std::nullopt : std::optional<ClaudePanelModel::Turn>(claude->turns().last());
        // Only the start of the note is compared; the amount after the dollar sign is left open.
        const bool note = last && last->note && last->note->startsWith(QStringLiteral("Cancelled. Estimated cost so far: about $"));
        fact(QStringLiteral("cancelled early %1 busy %2 turns +%3 left %4 note %5")
                 .arg(truth(cancelled), truth(claude->busy()))
                 .arg(turns)
                 .arg(left)
                 .arg(truth(note)),
             cancelled && !claude->busy() && turns == 1 && left == 0 && last && !last->answer && !last->error && note);
    }

    // 10. Off again: nothing is prepared or sent.
    claude->settings().setStreaming(false);
    // The baseline for steps 10 to 12. They prepare questions but must not send one, so the count
    // has to stay at this value until step 13 confirms.
    const int sentCount = sent();
    claude->turnOff();
    claude->setQuestion(QStringLiteral("And the sample?"));
    auto offAgain = prepare(std::nullopt);
    co_await std::move(offAgain);
    // Confirmed although nothing should be pending, to show that this sends nothing either.
    claude->confirm();
    fact(QStringLiteral("off again pending %1 sent %2").arg(truth(claude->pending().has_value())).arg(sent()),
         !claude->pending() && sent() == sentCount);

    // 11. The assistant of another window loses its question when the assistant goes off.
    {
        // A second panel on the same document plays the other window. It is switched on and off
        // only through the first one.
        second = std::make_unique<ClaudePanelModel>(model.data());
        claude->turnOn();
        second->setQuestion(QStringLiteral("From the other window?"));
        auto preparing = second->prepare(std::nullopt);
        co_await std::move(preparing);
        // Taken before switching off: without a question pending here, finding none afterwards
        // would prove nothing.
        const bool otherOn = second->pending().has_value();
        claude->turnOff();
        second->confirm();
        // Gives a request sent by mistake time to reach the transport before the count is read.
        const auto pause = CheckWaits::sleep(0.3);
        co_await pause;
        fact(QStringLiteral("windows other_on %1 after_off pending %2 ready %3 sent %4")
                 .arg(truth(otherOn), truth(second->pending().has_value()), truth(second->ready()))
                 .arg(sent()),
             otherOn && !second->pending() && !second->ready() && sent() == sentCount);
    }
    const LaunchOptions &options = LaunchOptions::shared();
    // Steps 12 to 14 need both files. As finish does not return, the two values below are read
    // only when they are present.
    if (!options.claudeScan || !options.claudeText)
        finish(ok);
    const QString scan = *options.claudeScan, text = *options.claudeText;

    // 12. A scan without text is declined; the same file with text and a newer date is read again.
    {
        claude->turnOn();
        claude->textSource = scan;
        claude->setQuestion(QStringLiteral("What does the scan say?"));
        auto blank = prepare(std::nullopt);
        co_await std::move(blank);
        // A refusal shows as two things together: nothing pending, and a notice for the reader.
        // The later steps use the same test.
        const bool blankRefused = !claude->pending() && claude->notice();
        // Removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(scan);
        QFile::copy(text, scan);
        QFile file(scan);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
        file.close();
        auto withText = prepare(std::nullopt);
        co_await std::move(withText);
        const std::optional<ClaudePanelModel::Pending> &pending = claude->pending();
        const qsizetype pages = pending ? pending->request.pages.size() : 0;
        const QString card = pending ? pending->what() : QString();
        // Nothing is selected yet, so the card must not say "with your"; step 13 selects text and
        // expects "with your selection".
        fact(QStringLiteral("scan blank_refused %1 after_text pages %2 sent %3 card_plain %4")
                 .arg(truth(blankRefused))
                 .arg(pages)
                 .arg(sent())
                 .arg(truth(!card.contains(QStringLiteral("with your")))),
             blankRefused && pending && pages >= 1 && sent() == sentCount && !card.isEmpty() && !card.contains(QStringLiteral("with your")));
    }

    // 13. Does the source support the claim selected on page 1?
    {
        // Step 12 leaves a prepared question and the scan as text source; both are put away so
        // that they cannot affect this step.
        claude->cancel();
        claude->textSource = std::nullopt;
        claude->setRange(QStringLiteral("1"));
        // Support is prepared three times: without a claim, with a claim but no source, and with
        // both. The first two must be refused with a notice.
        auto noClaimYet = prepare(SmartTask::support());
        co_await std::move(noClaimYet);
        const bool noClaim = !claude->pending() && claude->notice();

        AnnotatingPDFView *view = model->pdfView();
        if (model->pdf.pageCount() > 0) {
            // Selects at most the first 80 characters of page 1, which has index 0 here. A page
            // with 35 characters is selected whole; if its text cannot be read, the length stays
            // 80.
            int length = 80;
            try {
                length = std::min<int>(80, int(model->pdf.page(0).text().string().size()));
            } catch (const PdfFailure &) {
            }
            view->setCurrentSelection(PdfViewSelection{{{0, PdfTextRange{0, length}}}});
        } else {
            view->clearSelection();
        }
        const QString claim = view->text(view->currentSelection()).trimmed();
        auto noSourceYet = prepare(SmartTask::support());
        co_await std::move(noSourceYet);
        const bool noSource = !claude->pending() && claude->notice();

        // The claim stays selected from the attempt before, so the source is the only thing that
        // changes.
        claude->setSource(text);
        auto support = prepare(SmartTask::support());
        co_await std::move(support);
        const int textPages = pageCount(text);
        const std::optional<ClaudePanelModel::Pending> pending = claude->pending();
        const qsizetype pages = pending ? pending->request.pages.size() : 0;
        // The claim is tested for emptiness because every string contains an empty one, which
        // would make the search for its first 20 characters succeed. The card is compared with a
        // fixed name, so the text file given at launch has to be called text.pdf.
        const bool claimSent = pending && pages >= 1 && sameFile(pending->source, text) && pending->request.model == ClaudeModel::sonnet
            && pages == textPages && pending->request.user.contains(QStringLiteral("The reader's claim")) && !claim.isEmpty()
            && pending->request.user.contains(claim.left(20)) && pending->what().contains(QStringLiteral("of text.pdf as text, with your selection"));
        auto sending = confirmAndWait();
        co_await std::move(sending);

        const QList<CitedSentence> sentences = lastSentences();
        const std::optional<QString> turnSource = claude->turns().isEmpty() ? std::nullopt : claude->turns().last().source;
        QPointer<DocumentModel> arriving, turnWay;
        if (!sentences.isEmpty()) {
            // The same sentence is opened by two routes, first with the source being asked about
            // and then with the one kept in the turn. Both must lead to the text file.
            claude->open(sentences.first(), claude->askedSource());
            auto first = waitOpened();
            arriving = co_await std::move(first);
            claude->open(sentences.first(), turnSource);
            auto second = waitOpened();
            turnWay = co_await std::move(second);
        }
        // Lets the opened view reach the cited page before its page number is read.
        const auto pause = CheckWaits::sleep(0.8);
        co_await pause;
        const int page = turnWay ? currentPageNumber(turnWay).value_or(0) : 0;
        const bool verified = !sentences.isEmpty() && sentences.first().check.kind == CitedSentence::Check::Kind::verified;
        const std::optional<QString> opened = turnWay ? std::optional<QString>(turnWay->url) : std::nullopt;
        const std::optional<QString> arrived = arriving ? std::optional<QString>(arriving->url) : std::nullopt;
        // The first sentence cites page 2, so the view must show page 2, and in a document other
        // than the one the script runs on. A page of 0 in the line means that none was found.
        fact(QStringLiteral("support no_claim %1 no_source %2 pages %3/%4 claim_sent %5 turn_source %6 check %7 opened %8 page %9 here %10 "
                            "arriving %11")
                 .arg(truth(noClaim), truth(noSource))
                 .arg(pages)
                 .arg(textPages)
                 .arg(truth(claimSent), nameOf(turnSource),
                      sentences.isEmpty() ? QStringLiteral("-") : checkName(sentences.first().check), nameOf(opened))
                 .arg(page)
                 .arg(truth(turnWay && turnWay == model), nameOf(arrived)),
             noClaim && noSource && claimSent && sameFile(turnSource, text) && verified && sameFile(opened, text) && turnWay != model
                 && page == 2 && sameFile(arrived, text));
    }

    // 14. Compare with the earlier version.
    {
        // Undoes the source and range of step 13, so that the whole document is compared.
        claude->setSource(std::nullopt);
        claude->setRange(QString());
        auto noEarlierYet = prepare(SmartTask::compare());
        co_await std::move(noEarlierYet);
        const bool noEarlier = !claude->pending() && claude->notice();
        // The document's own file is no earlier version of itself and must be refused like a
        // missing one.
        claude->setEarlier(model->url);
        auto itself = prepare(SmartTask::compare());
        co_await std::move(itself);
        const bool same = !claude->pending() && claude->notice();
        claude->setEarlier(text);
        auto compare = prepare(SmartTask::compare());
        co_await std::move(compare);

        const std::optional<ClaudePanelModel::Pending> pending = claude->pending();
        const QString user = pending ? pending->request.user : QString();
        const int windowPages = model->pdf.pageCount();
        const int textPages = pageCount(text);
        // Splitting gives one piece more than there are markers: three markers make four pieces,
        // hence 3. The count is to equal the window's own pages, so the earlier version's pages
        // must carry a marker without this text.
        const qsizetype markers = user.split(QStringLiteral("=== TAVIX PAGE ")).size() - 1;
        const qsizetype pages = pending ? pending->request.pages.size() : 0;
        const qint64 earlierPages = pending ? pending->earlierPages : 0;
        // Built from the two page counts taken from the files, not from the prepared request, so a
        // wrong number on the card is noticed.
        const bool card = pending
            && pending->what().contains(QStringLiteral("%1 pages as text, and %2 pages of text.pdf as the earlier version").arg(windowPages).arg(textPages));
        // A comparison has no source and asks the haiku model, where support has a source and asks
        // sonnet.
        const bool shape = pending && pages == windowPages && markers == windowPages && earlierPages == textPages
            && user.contains(PageMarkers::earlier(1)) && !pending->source && pending->request.model == ClaudeModel::haiku;
        auto sending = confirmAndWait();
        co_await std::move(sending);
        const QList<CitedSentence> sentences = lastSentences();
        const std::optional<QString> turnSource = claude->turns().isEmpty() ? std::nullopt : claude->turns().last().source;
        const bool verified = !sentences.isEmpty() && sentences.first().check.kind == CitedSentence::Check::Kind::verified;
        // The quote comes from page 2 of the window's document this time, so that page needs a
        // line of six words or more for the check to be verified.
        fact(QStringLiteral("compare no_earlier %1 same_file %2 pages %3/%4 markers %5 earlier %6/%7 card %8 shape %9 turn_source %10 check %11")
                 .arg(truth(noEarlier), truth(same))
                 .arg(pages)
                 .arg(windowPages)
                 .arg(markers)
                 .arg(earlierPages)
                 .arg(textPages)
                 .arg(truth(card), truth(shape), nameOf(turnSource),
                      sentences.isEmpty() ? QStringLiteral("-") : checkName(sentences.first().check)),
             noEarlier && same && shape && card && !turnSource && verified);
    }
    // Leaves no earlier version set and the assistant off, since finish does not return.
    claude->setEarlier(std::nullopt);
    claude->turnOff();
    finish(ok);
}

} // namespace ClaudeCheck
