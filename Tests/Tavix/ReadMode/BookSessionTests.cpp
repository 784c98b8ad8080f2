// The Read-mode session over a scripted builder, a fake page and the virtual clock.

#include "SessionFakes.h"

#include "App/LaunchOptions.h"
#include "ReadMode/ReadPane.h"

#include <TavixCore/BookPage.h>
#include <TavixCore/ReaderPalette.h>
#include <TavixPDF/ReadNotice.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The macro and the slash are joined at compile time, but the name comes at run time, so it is
// appended as Latin-1 text. Fixture names have to keep to that range.
QString fixture(const char *name) { return QStringLiteral(LW_FIXTURES "/") + QString::fromLatin1(name); }
const QString article = fixture("article.pdf");
using Kind = BookSession::Status::Kind;

QStringList bookFiles(const QString &folder)
{
    // A folder that doesn't exist gives an empty list as well, so a check for no stored books also
    // passes when the folder was not made at all.
    return QDir(folder).entryList({u"*.tavixbook"_qs}, QDir::Files);
}

} // namespace

TEST(BookSession, ReportsProgressEveryPageBelowFiftyElseEveryFiftiethAndTheLast)
{
    struct Case {
        int pages;
        QStringList expected;
    };
    QStringList ten, twoHundred;
    for (int page = 1; page <= 10; ++page)
        ten.append(u"Page %1 of 10"_qs.arg(page));
    // The step is the page count divided by 50 in whole numbers: 200 gives 4, so the readings are
    // pages 4, 8 and so on up to 200, fifty in all.
    for (int page = 4; page <= 200; page += 4)
        twoHundred.append(u"Page %1 of 200"_qs.arg(page));
    // 51 divided by 50 is 1 in whole numbers, so a book just above fifty pages still reports page
    // by page.
    QStringList fiftyOne;
    for (int page = 1; page <= 51; ++page)
        fiftyOne.append(u"Page %1 of 51"_qs.arg(page));
    QStringList lastAlone{u"Page 1 of 75"_qs, u"Page 2 of 75"_qs}; // 75 ÷ 50 = 1
    for (const Case &c : {Case{10, ten}, Case{200, twoHundred}, Case{51, fiftyOne}}) {
        SessionRig rig;
        auto session = rig.open(article, {.pages = c.pages, .chunks = 30});
        ASSERT_TRUE(SessionRig::delivered(*session));
        EXPECT_EQ(rig.readings, c.expected) << c.pages;
        // Delivery isn't the end: the sentence count is known, but the state stays building until
        // the page itself has loaded.
        EXPECT_EQ(session->status().kind, Kind::building);
        EXPECT_EQ(session->position(), u"30 sentences"_qs);
        ASSERT_EQ(rig.web->loads.size(), 1);
        rig.web->finish(0);
        EXPECT_EQ(session->status().kind, Kind::ready);
        EXPECT_EQ(session->reading(), QString());
        EXPECT_FALSE(session->previewShown());
    }
}

TEST(BookSession, PreviewShowsBeforeDeliveryAndAnchorsTheFinalPage)
{
    struct Case {
        QVariant top;
        std::optional<int> anchor;
    };
    // 40 of the preview is 40 of the book; an unscrolled preview, a fraction or a string anchor nothing.
    for (const Case &c : {Case{40.0, 40}, Case{QVariant(), std::nullopt}, Case{40.5, std::nullopt},
                          Case{u"40"_qs, std::nullopt}}) {
        // The builder offers a preview of 60 sentences after page 3 and then waits for release,
        // which gives the test time to act while the preview alone is shown.
        SessionRig rig;
        auto session = rig.open(article, {.pages = 10, .chunks = 90, .previewAfterPage = 3, .previewChunks = 60,
                                                   .holdAfterPreview = true});
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.web->loads.size() == 1; }));
        // Advanced before the preview's load finishes, so previewIn has to be the time until the
        // preview was shown, 0.7, and not the time until it was offered.
        rig.clock.advance(0.7);
        rig.web->finish(0);
        EXPECT_TRUE(session->previewShown());
        EXPECT_EQ(session->previewIn(), 0.7);
        EXPECT_EQ(session->status().kind, Kind::building);
        ASSERT_EQ(rig.web->scripts.size(), 1); // the look, sent to the preview
        EXPECT_TRUE(rig.web->scripts[0].startsWith(u"tavix.palette("_qs));

        rig.release = true;
        ASSERT_TRUE(SessionRig::delivered(*session));
        ASSERT_EQ(rig.web->asked, QStringList{u"tavix.top()"_qs});
        EXPECT_EQ(rig.web->loads.size(), 1); // the final page waits for the answer
        // Whatever the answer is, the final page is loaded now. The answer just decides whether
        // that page gets scrolled afterwards.
        rig.web->answers[0](c.top);
        ASSERT_EQ(rig.web->loads.size(), 2);
        rig.web->finish(0); // a late preview load after delivery changes nothing
        EXPECT_EQ(session->status().kind, Kind::building);
        rig.web->finish(1);
        EXPECT_EQ(session->status().kind, Kind::ready);
        // Sentences have element ids made of s and their index, so a reader at sentence 40 of the
        // preview is taken to s40 in the full book. In the other three cases this script must not
        // be sent.
        const QString scroll = u"document.getElementById('s40')?.scrollIntoView({ block: 'start' })"_qs;
        EXPECT_EQ(rig.web->scripts.contains(scroll), c.anchor.has_value());
    }
}

TEST(BookSession, NoPreviewMeansOneLoadAndPreviewsAfterDeliveryAreIgnored)
{
    SessionRig rig;
    auto session = rig.open(article, {.pages = 3, .chunks = 5});
    ASSERT_TRUE(SessionRig::delivered(*session));
    // With no preview on screen there is no reading place to carry over, so the page isn't asked
    // for one and the final load starts at once.
    EXPECT_TRUE(rig.web->asked.isEmpty());
    ASSERT_EQ(rig.web->loads.size(), 1);
    rig.web->finish(0);
    EXPECT_EQ(session->status().kind, Kind::ready);
    // Stays empty, which sets a book without a preview apart from one whose preview came after 0
    // seconds.
    EXPECT_FALSE(session->previewIn());
}

namespace {

// The pieces the page was handed by "tavix.append(...)" scripts, in order.
QStringList appended(const QStringList &scripts)
{
    QStringList pieces;
    // Other scripts, such as the look or a scroll, are passed over, so the result can be compared
    // directly with a list of pieces.
    for (const QString &script : scripts)
        if (script.startsWith(u"tavix.append("_qs) && script.endsWith(u')'))
            pieces.append(QJsonDocument::fromJson(u'[' + script.mid(13).chopped(1).toUtf8() + u']')
                              .array()
                              .at(0)
                              .toString());
    return pieces;
}

} // namespace

// A long book is shown from its first piece; the others are handed over one at a time, each
// once the page has answered after the one before, and with a preview the page is turned to
// the reader's place once the pieces up to it are in.
TEST(BookSession, ALongBookComesInPiecesAfterItsFirst)
{
    const ComposedBook book = longBook(3000);
    // Split by the same function whose pieces the session is expected to send, so the test checks
    // the order and timing of the handover and not where the cuts fall.
    const QStringList pieces = BookPage::pieces(book.body);
    // At least two pieces must follow the first; with fewer, waiting between one piece and the
    // next could not be seen.
    ASSERT_GE(pieces.size(), 3);
    {
        SessionRig rig;
        rig.book = book;
        auto session = rig.open(article, {.pages = 10, .chunks = 3000});
        ASSERT_TRUE(SessionRig::delivered(*session));
        ASSERT_EQ(rig.web->loads.size(), 1);
        EXPECT_TRUE(rig.web->pages[0].contains(pieces[0]));
        EXPECT_FALSE(rig.web->pages[0].contains(u"id=\"s2999\""_qs));
        rig.web->finish(0);
        // The book counts as ready with its first piece, while the rest are still to come.
        EXPECT_EQ(session->status().kind, Kind::ready);
        // In round 1 the page has been handed pieces[1] and one question is open. Answering it
        // brings pieces[2] and a second question, and so on, so the number of answers equals the
        // number of pieces handed over.
        for (qsizetype handed = 1; handed < pieces.size(); ++handed) {
            EXPECT_EQ(appended(rig.web->scripts), pieces.mid(1, handed));
            ASSERT_EQ(rig.web->answers.size(), handed);
            // The script is a bare 0. Its value is of no interest; the reply shows that the page
            // has got through the piece before it.
            EXPECT_EQ(rig.web->asked.last(), u"0"_qs);
            rig.web->answers.last()(0);
        }
        EXPECT_EQ(appended(rig.web->scripts), pieces.mid(1));
        EXPECT_EQ(rig.web->answers.size(), pieces.size() - 1); // nothing more once all are in
    }
    {
        SessionRig rig;
        rig.book = book;
        auto session = rig.open(article, {.pages = 10, .chunks = 3000, .previewAfterPage = 3, .previewChunks = 3000,
                                          .holdAfterPreview = true});
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.web->loads.size() == 1; }));
        rig.web->finish(0);
        rig.release = true;
        ASSERT_TRUE(SessionRig::delivered(*session));
        rig.web->answers[0](2999.0); // the reader's place in the preview: the last sentence
        ASSERT_EQ(rig.web->loads.size(), 2);
        // No question is answered after this load, yet all pieces are expected before the scroll.
        // Up to the reader's place they are handed over without waiting, because the element to
        // scroll to has to be there first.
        rig.web->finish(1);
        const qsizetype scroll =
            rig.web->scripts.indexOf(u"document.getElementById('s2999')?.scrollIntoView({ block: 'start' })"_qs);
        ASSERT_GE(scroll, 0);
        // Looks just at the scripts sent before the scroll. The place is the last sentence, so
        // that has to be every piece after the first.
        EXPECT_EQ(appended(rig.web->scripts.mid(0, scroll)), pieces.mid(1));
    }
}

TEST(BookSession, CacheHitComesWithoutProgressAndLostReadsStoreNothing)
{
    SessionRig rig;
    // Both sessions use the same rig and therefore the same folder, which is what lets the second
    // one find the first one's book.
    const QString folder = rig.dir.filePath(u"books"_qs);
    {
        auto first = rig.open(article, {.pages = 4, .chunks = 12});
        ASSERT_TRUE(SessionRig::delivered(*first));
        EXPECT_EQ(first->source(), u"built"_qs);
    }
    BookSession::finishStoppedBuilds(); // the book is stored after it is shown
    const QStringList kept = bookFiles(folder);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(BookCache::isBookFileName(kept[0]));

    rig.readings.clear();
    // The script would build 99 sentences. The 12 seen below can come from the stored book alone,
    // and the build count stays at 1.
    auto second = rig.open(article, {.pages = 4, .chunks = 99});
    ASSERT_TRUE(SessionRig::delivered(*second));
    EXPECT_EQ(second->source(), u"cache"_qs);
    EXPECT_EQ(second->position(), u"12 sentences"_qs);
    EXPECT_TRUE(rig.readings.isEmpty());
    EXPECT_EQ(rig.builds, 1);

    // Lost reads: the book with the notice, nothing kept; nor a quick build, nor with Keep Books off.
    struct Case {
        BuildScript script;
        bool keeps;
        bool lost;
    };
    // Three separate reasons for not storing: a page whose text was lost, a build of just 0.2
    // seconds, and keeping books switched off. The other conditions are favourable in each case,
    // so one reason has to be enough.
    for (const Case &c : {Case{{.pages = 2, .chunks = 3, .lost = 1}, true, true},
                          Case{{.pages = 2, .chunks = 3, .seconds = 0.2}, true, false},
                          Case{{.pages = 2, .chunks = 3}, false, false}}) {
        // A fresh rig with its own folder, so the book stored above can't be found or counted
        // here.
        SessionRig other;
        other.keeps = c.keeps;
        auto session = other.open(article, c.script);
        ASSERT_TRUE(SessionRig::delivered(*session));
        // If ReadNotice gave no text for one lost page, the question mark would make the
        // comparison fail instead of letting two empty strings match.
        EXPECT_EQ(session->notice(), c.lost ? ReadNotice::missing(1, true, false).value_or(u"?"_qs) : QString());
        session.reset();
        // Storing happens after the book is shown, so the folder is looked at once the background
        // work has ended; an earlier look could miss a file still to be written.
        BookSession::finishStoppedBuilds();
        EXPECT_TRUE(bookFiles(other.dir.filePath(u"books"_qs)).isEmpty());
    }
}

TEST(BookSession, FailuresSayWhyAndTheReportNamesThem)
{
    struct Case {
        const char *file;
        BuildScript script;
        QString message;
        bool lockedOut;
    };
    // The four ways to end without a book: a locked file, a file that is no PDF, a builder that
    // returns nothing, and a book with no sentences. Only the first sets lockedOut, which tells a
    // missing password from a file that can't be read.
    for (const Case &c : {
             Case{"encrypted.pdf", {}, u"This PDF needs a password. Type it in page view, then come back to Read."_qs, true},
             Case{"not-a-pdf.pdf", {}, ReadNotice::unreadable(), false},
             Case{"article.pdf", {.nothing = true}, u"This file could not be read as a PDF."_qs, false},
             Case{"article.pdf", {.chunks = 0}, ReadNotice::empty(0, false, false), false},
         }) {
        SessionRig rig;
        const QString report = rig.dir.filePath(u"report.txt"_qs);
        // Set before opening and taken back after delivery, because the option is shared by the
        // whole process and would make later sessions write reports too.
        LaunchOptions::shared().bookReport = report;
        auto session = rig.open(fixture(c.file), c.script);
        ASSERT_TRUE(SessionRig::delivered(*session));
        LaunchOptions::shared().bookReport.reset();
        EXPECT_EQ(session->status(), BookSession::Status::failed(c.message)) << c.file;
        EXPECT_EQ(session->lockedOut, c.lockedOut);
        QFile written(report);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // A failure is reported at delivery, without waiting for a page, in two lines: the source
        // and the reason shown to the reader.
        EXPECT_EQ(QString::fromUtf8(written.readAll()), u"book_source failed\nreason "_qs + c.message + u'\n');
        EXPECT_TRUE(rig.web->loads.isEmpty());
    }
}

TEST(BookSession, UnlockedCopyBuildsALockedFile)
{
    SessionRig rig;
    // A second copy of the document, unlocked here and handed to the session. The file on disk
    // stays locked, so the session can build only from this copy.
    PdfDocument unlocked = PdfDocument::open(fixture("encrypted.pdf"));
    ASSERT_TRUE(unlocked.unlock(u"secret"_qs));
    auto session = rig.open(fixture("encrypted.pdf"), {.chunks = 4}, unlocked);
    ASSERT_TRUE(SessionRig::delivered(*session));
    EXPECT_EQ(session->position(), u"4 sentences"_qs);
    EXPECT_FALSE(session->lockedOut);
    EXPECT_TRUE(bookFiles(rig.dir.filePath(u"books"_qs)).isEmpty()); // an encrypted file is never kept
}

TEST(BookSession, PreparingFollowsTheWarmupOnTheClockUntilDelivery)
{
    SessionRig rig;
    // The build doesn't finish by itself, so the state keeps following the warm-up for the whole
    // test.
    auto session = rig.open(article, {.waitForStop = true});
    EXPECT_EQ(rig.preparingAskedWith, BookSession::preparingAfter());
    EXPECT_FALSE(session->preparing());
    rig.preparingAnswer = true;
    // The warm-up is looked at every quarter second. At 0.2 the new answer hasn't been noticed
    // yet; the 0.05 that follows reaches 0.25.
    rig.clock.advance(0.2);
    EXPECT_FALSE(session->preparing());
    rig.clock.advance(0.05);
    EXPECT_TRUE(session->preparing());
    EXPECT_TRUE(session->preparingSeen());
    rig.preparingAnswer = false;
    rig.clock.advance(0.25);
    EXPECT_FALSE(session->preparing());
    // preparingSeen stays set once preparing has been true, while preparing itself goes back. The
    // book report can therefore still tell that it happened.
    EXPECT_TRUE(session->preparingSeen());
}

TEST(BookSession, ClosingMidBuildStopsTheBuilderAndStoresNothing)
{
    SessionRig rig;
    auto session = rig.open(article, {.pages = 3, .chunks = 30, .waitForStop = true});
    // Closing before the builder has started would test something else, so the test waits for the
    // build to begin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.builds == 1; }));
    session->close();
    EXPECT_TRUE(rig.web->removed);
    // Delivers what the stopped build may still have posted. A closed session must not take it, so
    // the state stays as it was and no sentence count appears.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(session->status().kind, Kind::building);
    EXPECT_TRUE(session->position().isEmpty());
    EXPECT_TRUE(bookFiles(rig.dir.filePath(u"books"_qs)).isEmpty());
    session.reset(); // and a session dropped while building joins its worker
    // Here close() isn't called. The builder ends only when told to stop, so destroying the
    // session has to do that itself or this line would not return.
    auto dropped = rig.open(article, {.waitForStop = true});
    dropped.reset();
}

// Closing while a scanned page is being read returns at once: the build is told to stop and ends
// on its own thread, after the page, without the window waiting for it.
TEST(BookSession, ClosingWhileAPageIsReadDoesNotWaitForIt)
{
    SessionRig rig;
    // Unlike a builder that waits for a stop, this one is in the middle of a page and can't react
    // until release is set.
    auto session = rig.open(article, {.pages = 12, .chunks = 30, .pageSeconds = 8});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.builds == 1; }));
    session->close();
    EXPECT_EQ(rig.ended, 0); // the page is still being read
    EXPECT_TRUE(rig.web->removed);
    session.reset();
    EXPECT_EQ(rig.ended, 0);
    // Must come before the next call, which waits for stopped builds to end; with the page still
    // held it would have nothing to wait for but a build that can't finish.
    rig.release = true;
    BookSession::finishStoppedBuilds();
    EXPECT_EQ(rig.ended, 1);
    // Runs whatever the build posted on ending, now that the session is gone; none of it may rely
    // on the session.
    QCoreApplication::sendPostedEvents();
}

TEST(BookSession, BridgeFollowsWholePlacesOnlyOnceReady)
{
    SessionRig rig;
    auto session = rig.open(article, {.pages = 10, .chunks = 20});
    // Wraps a value as the page sends it, in an object with the single key place. The value is
    // left as JSON so that wrong types can be sent too.
    const auto place = [](QJsonValue n) { return QJsonValue(QJsonObject{{u"place"_qs, n}}); };
    ASSERT_TRUE(SessionRig::delivered(*session));
    session->receive(place(5)); // still building
    EXPECT_FALSE(session->pdfPage());
    rig.web->finish(0);
    // Messages that must leave the page unset: values not in an object, a text or a fraction as
    // place, an index below 0, 20 as the first index past the twenty sentences, a number far
    // beyond int, and an object with another key.
    for (const QJsonValue &ignored : {QJsonValue(u"place"_qs), QJsonValue(5), QJsonValue(QJsonArray{5}),
                                      place(u"5"_qs), place(5.5), place(-1), place(20), place(1e300),
                                      QJsonValue(QJsonObject{{u"play"_qs, u"3"_qs}})}) {
        rig.web->onMessage(ignored);
        // Put in an array for the message, because QJsonDocument can't hold a bare number or
        // string.
        EXPECT_FALSE(session->pdfPage()) << QJsonDocument(QJsonArray{ignored}).toJson().toStdString();
    }
    rig.web->onMessage(place(10));
    // Twenty sentences over ten pages make two per page, and pages count from 0: sentence 10 is on
    // page 5 and sentence 19, the last, on page 9.
    EXPECT_EQ(session->pdfPage(), 5);
    rig.web->onMessage(place(19));
    EXPECT_EQ(session->pdfPage(), 9);
    rig.web->onMessage(place(20));
    // A place out of range is dropped and not clamped or cleared, so the page from the message
    // before it stays.
    EXPECT_EQ(session->pdfPage(), 9);
}

// A page script's answer is handed on as a whole number only.
TEST(BookSession, EvaluatedScriptsAnswerWholeNumbers)
{
    SessionRig rig;
    auto session = rig.open(article, {.pages = 3, .chunks = 5});
    struct Case {
        QVariant answer;
        std::optional<int> got;
    };
    // A double such as 7.0 counts as whole, and negative numbers pass. A text or a boolean is
    // refused although QVariant could convert it, and 1e12 is whole but too large for int.
    const QList<Case> cases = {{7, 7}, {7.0, 7}, {-1, -1}, {2.5, std::nullopt}, {QVariant(), std::nullopt},
                               {u"7"_qs, std::nullopt}, {true, std::nullopt}, {1e12, std::nullopt}};
    for (const Case &c : cases) {
        // The outer optional tells whether the callback has run, the inner one whether it was
        // given a number. With one level, a refused answer would look like no answer.
        std::optional<std::optional<int>> got;
        session->evaluate(u"tavix.place()"_qs, [&got](std::optional<int> n) { got = n; });
        ASSERT_EQ(rig.web->asked.last(), u"tavix.place()"_qs);
        EXPECT_FALSE(got);
        rig.web->answers.last()(c.answer);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.got) << c.answer.toString().toStdString();
    }
}

TEST(BookSession, ViewScriptIsTheLookInOnePieceAndWaitsForAShownBook)
{
    SessionRig rig;
    // The size is cut to whole pixels, so 19.9 is sent as 19px and not as 20px.
    rig.prefs.setTextSize(19.9);
    const QString script = BookSession::viewScript(rig.prefs);
    const QString palette = ReaderPalette(std::optional<QString>(), std::optional<QString>()).css();
    EXPECT_TRUE(script.startsWith(u"tavix.palette(\""_qs));
    EXPECT_TRUE(script.contains(u"tavix.set('size', '19px');"_qs));
    // The first character stands for the closing quote of the palette's string. The check replaces
    // it with the double quote that JSON uses, hence mid(1).
    const QString tail = u"', 'light'); tavix.theme('light'); tavix.set('size', '19px'); tavix.set('face', \"ui-serif, 'New York', Georgia, serif\"); tavix.set('leading', '1.6'); tavix.set('measure', '34em'); tavix.set('letter', '0em'); tavix.set('word', '0em'); tavix.focus(false);"_qs;
    EXPECT_TRUE(script.endsWith(u"\""_qs + tail.mid(1))) << script.toStdString();
    // The palette's rule goes in as one JSON string.
    const QString literal = script.mid(14, script.size() - 14 - tail.size() + 1);
    const QJsonDocument back = QJsonDocument::fromJson((u"["_qs + literal + u"]"_qs).toUtf8());
    ASSERT_TRUE(back.isArray()) << literal.toStdString();
    // Parsing the literal has to give back the palette's exact text, which shows that quotes and
    // line breaks in it were escaped properly.
    EXPECT_EQ(back.array().at(0).toString(), palette);

    rig.prefs.setTheme(ReaderTheme::dark);
    rig.prefs.setFont(ReaderFont::mono);
    rig.prefs.setLeading(ReaderLeading::double_);
    rig.prefs.setMeasure(ReaderMeasure::full);
    // This one choice changes two settings, the letter spacing and the word spacing.
    rig.prefs.setTracking(ReaderTracking::wider);
    rig.prefs.setDimsAround(true);
    rig.prefs.setCustomPage(u"#202020"_qs);
    rig.prefs.setCustomText(u"#EEEEEE"_qs);
    EXPECT_TRUE(BookSession::viewScript(rig.prefs)
                    .endsWith(u"', 'dark'); tavix.theme('dark'); tavix.set('size', '19px'); tavix.set('face', \"ui-monospace, 'SF Mono', Menlo, monospace\"); tavix.set('leading', '2.1'); tavix.set('measure', 'none'); tavix.set('letter', '0.12em'); tavix.set('word', '0.16em'); tavix.focus(true);"_qs.mid(1)))
        << BookSession::viewScript(rig.prefs).toStdString();

    // Nothing reaches a page that shows no book; a change reaches it on a later turn.
    auto session = rig.open(article, {.pages = 2, .chunks = 3});
    ASSERT_TRUE(SessionRig::delivered(*session));
    // The book has been delivered but its page hasn't loaded, so there is nothing to style yet.
    // The finished load sends the look by itself, with the preferences as they are by then.
    session->applyView();
    EXPECT_TRUE(rig.web->scripts.isEmpty());
    rig.web->finish(0);
    ASSERT_EQ(rig.web->scripts.size(), 1);
    rig.prefs.setTextSize(30);
    // The change is posted and not sent at once, so the count is still 1 here and goes to 2 when
    // the posted events run.
    EXPECT_EQ(rig.web->scripts.size(), 1);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(rig.web->scripts.size(), 2);
    EXPECT_TRUE(rig.web->scripts[1].contains(u"tavix.set('size', '30px')"_qs));
}

TEST(ReadPane, ShowsTheLayerOfTheSessionsState)
{
    using Layer = ReadPane::Layer;
    SessionRig rig;
    auto session = rig.open(article, {.pages = 10, .chunks = 20, .previewAfterPage = 2, .previewChunks = 5, .holdAfterPreview = true});
    ReadPane pane(*session);
    // Asks the pane anew at each use, so a check sees the state after the step before it and not
    // an earlier copy.
    const auto look = [&] { return pane.shown(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.web->loads.size() == 1; }));
    // Building without a preview: the column, with the page count once there is one.
    EXPECT_EQ(look().layer, Layer::building);
    EXPECT_FALSE(look().book);
    // value() gives an empty string if the list is empty, so a missing title fails the check
    // instead of stopping the program.
    EXPECT_EQ(look().texts.value(0), u"Rebuilding the text as a book…"_qs);
    rig.preparingAnswer = true;
    // A quarter second is the interval at which the session looks at the warm-up, so the changed
    // answer reaches the pane with this step. The same holds for the advance further down.
    rig.clock.advance(0.25);
    EXPECT_EQ(look().texts.last(),
              u"Preparing text recognition. The first scanned page after an update takes longer."_qs);
    EXPECT_EQ(look().texts.size(), 3); // with the page count
    // With a preview: the capsule; preparing beats the page count.
    rig.web->finish(0);
    EXPECT_TRUE(look().book);
    EXPECT_EQ(look().layer, Layer::progress);
    EXPECT_EQ(look().texts, QStringList{u"Preparing text recognition, which takes longer after an update"_qs});
    rig.preparingAnswer = false;
    rig.clock.advance(0.25);
    // The builder is held right after page 2, the page of the preview, so that is the count shown
    // once preparing is over.
    EXPECT_EQ(look().texts, QStringList{u"Reading the rest of the book, page 2 of 10"_qs});
    rig.release = true;
    ASSERT_TRUE(SessionRig::delivered(*session));
    // The answer about the reading place starts the final load, so load 1 doesn't exist before
    // this line.
    rig.web->answers[0](QVariant());
    rig.web->finish(1);
    EXPECT_EQ(look(), (ReadPane::Look{true, Layer::none, {}}));

    // A notice shows once ready and goes with Dismiss.
    SessionRig lost;
    auto noted = lost.open(article, {.pages = 2, .chunks = 3, .lost = 1});
    ReadPane notedPane(*noted);
    ASSERT_TRUE(SessionRig::delivered(*noted));
    // The notice is already known at delivery, but the building layer covers it until the page has
    // loaded.
    EXPECT_EQ(notedPane.shown().layer, Layer::building);
    lost.web->finish(0);
    EXPECT_EQ(notedPane.shown().layer, Layer::notice);
    EXPECT_EQ(notedPane.button()->text(), u"Dismiss"_qs);
    notedPane.button()->click();
    // Dismiss clears the notice in the session and not just in the pane, so it can't come back
    // when the pane next works out its layer.
    EXPECT_EQ(noted->notice(), QString());
    EXPECT_EQ(notedPane.shown().layer, Layer::none);

    // A failure without a preview: the message alone.
    SessionRig failing;
    auto failed = failing.open(fixture("not-a-pdf.pdf"));
    ReadPane failedPane(*failed);
    ASSERT_TRUE(SessionRig::delivered(*failed));
    // The page doesn't get loaded after a failure, so book is false and the message is the single
    // text.
    EXPECT_EQ(failedPane.shown(), (ReadPane::Look{false, Layer::failure, {ReadNotice::unreadable()}}));
}

TEST(ReadPane, BuildingColumnWithoutAPageCountIsTheTitleAlone)
{
    SessionRig rig;
    // With zero pages there is no page reading, and the builder's wait for a stop keeps the
    // session in the building state, so the title is all there is to show.
    auto session = rig.open(article, {.pages = 0, .chunks = 3, .waitForStop = true});
    ReadPane pane(*session);
    EXPECT_EQ(pane.shown(), (ReadPane::Look{false, ReadPane::Layer::building, {u"Rebuilding the text as a book…"_qs}}));
}
