#include "Checks/ClaudeCheckFake.h"

#include <Foundation/Clock.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The smallest body that carries page text: one user message. The host is under .invalid, a domain
// reserved so that it never resolves.
ClaudeHTTPRequest request(const QString &user)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), user}};
    return {QUrl(QStringLiteral("https://example.invalid/v1/messages")), {},
            QJsonDocument(QJsonObject{{QStringLiteral("messages"), QJsonArray{message}}}).toJson(QJsonDocument::Compact)};
}

// Qt's JSON classes give empty values for malformed or missing parts, so a wrong answer shows up
// as a wrong size instead of a crash.
QJsonArray sentences(const QString &answer)
{
    return QJsonDocument::fromJson(answer.toUtf8()).object().value(QStringLiteral("sentences")).toArray();
}

// The JSON of an event's data line.
QJsonObject data(const QByteArray &event)
{
    // The 7 skips "\ndata: " itself: a newline, five characters and a space. Trimming drops the
    // blank line that ends an event.
    const qsizetype at = event.indexOf("\ndata: ");
    return QJsonDocument::fromJson(event.mid(at + 7).trimmed()).object();
}

QString deltaText(const QByteArray &event) { return data(event).value(QStringLiteral("delta")).toObject().value(QStringLiteral("text")).toString(); }

// Reads a streamed reply until `limit` events have come, then stops reading.
QCoro::Task<> read(ClaudeCheck::FakeTransport &fake, ClaudeHTTPRequest sent, QList<QByteArray> *events, int limit, bool *done)
{
    auto streaming = fake.stream(std::move(sent), nullptr);
    ClaudeStreamReply reply = co_await std::move(streaming);
    // A reference into `reply`, which must stay alive while the events are read. std::get throws
    // if the reply holds something other than a stream.
    auto &chunks = std::get<QCoro::AsyncGenerator<QByteArray>>(reply.value);
    QCORO_FOREACH(const QByteArray &event, chunks) {
        events->append(event);
        // Leaving the loop early drops the generator, which is how the producer learns that its
        // reader has gone.
        if (events->size() == limit)
            break;
    }
    *done = true;
}

QCoro::Task<> post(ClaudeCheck::FakeTransport &fake, ClaudeHTTPRequest sent, ClaudeTransport::Reply *reply)
{
    auto posting = fake.post(std::move(sent), nullptr);
    *reply = co_await std::move(posting);
}

} // namespace

TEST(ClaudeCheckFake, TheFirstQuoteIsSixWordsOfTheFirstLongEnoughLineOfPage2)
{
    const QString page1 = QStringLiteral("=== TAVIX PAGE 1 ===\nThe first page has its own words here\n\n");
    struct Case {
        QString user;
        QString quote;
    };
    // Five words on a line are too few and seven are enough, of which six are taken. Runs of
    // blanks become one space. Long lines on page 1 or page 3 do not count: without a fitting line
    // on page 2 the quote is empty.
    const QList<Case> cases = {
        {page1 + "=== TAVIX PAGE 2 ===\nWind  and   water at three quays of the north\n", "Wind and water at three quays"},
        {page1 + "=== TAVIX PAGE 2 ===\nonly five words on it\n\nthen a line of seven words follows\n", "then a line of seven words"},
        {page1, ""},
        {page1 + "=== TAVIX PAGE 2 ===\nshort\n=== TAVIX PAGE 3 ===\nthe third page has a long line\n", ""},
        {"=== TAVIX PAGE 2 ===\n\u00e9t\u00e9 \u00e0 la mer du nord cette ann\u00e9e\n", "\u00e9t\u00e9 \u00e0 la mer du nord"},
    };
    for (const Case &c : cases) {
        const QJsonArray said = sentences(ClaudeCheck::FakeTransport::answer(request(c.user)));
        ASSERT_EQ(said.size(), 3);
        EXPECT_EQ(said[0].toObject().value(QStringLiteral("quote")).toString(), c.quote) << c.user.toStdString();
        EXPECT_EQ(said[0].toObject().value(QStringLiteral("page")).toInt(), 2);
        // None of the pages above contains this quote, whatever the request.
        EXPECT_EQ(said[1].toObject().value(QStringLiteral("quote")).toString(), "zebras audit the quarterly ledgers of the moon");
        // toInt() gives 0 for a missing page as well as for a page 0, so this holds for either.
        EXPECT_EQ(said[2].toObject().value(QStringLiteral("page")).toInt(), 0);
    }
    // A body that is not the expected JSON still gets an answer, without a first quote.
    const QJsonArray said = sentences(ClaudeCheck::FakeTransport::answer({QUrl(), {}, "not json"}));
    ASSERT_EQ(said.size(), 3);
    EXPECT_EQ(said[0].toObject().value(QStringLiteral("quote")).toString(), QString());
}

TEST(ClaudeCheckFake, StreamedTextComesInPiecesOfTwelveScalarsThatJoinBack)
{
    const QString emoji = QString::fromUcs4(U"\U0001F30A");
    struct Case {
        QString answer;
        QList<int> pieces; // in scalars
    };
    // Pieces are counted in scalars, not UTF-16 units. In the second case eleven letters and one
    // emoji make 12 scalars but 13 units, so a cut after 12 units would split the emoji's
    // surrogate pair.
    const QList<Case> cases = {
        {QString(25, u'x'), {12, 12, 1}},
        {QString(11, u'a') + emoji + emoji + "bc", {12, 3}},
        {QString(12, u'a'), {12}},
        {QString(), {}},
    };
    for (const Case &c : cases) {
        const QList<QByteArray> events = ClaudeCheck::FakeTransport::events(c.answer, false);
        // Two events come before the text and two after it. 25 letters give three pieces and seven
        // events: the pieces are at 2 to 4, the stop reason is at 5 and message_stop at 6. An
        // empty answer leaves just the four.
        ASSERT_EQ(events.size(), 4 + c.pieces.size());
        EXPECT_TRUE(events.first().startsWith("event: message_start\ndata: {"));
        EXPECT_TRUE(events.last().startsWith("event: message_stop\ndata: {"));
        QString joined;
        for (qsizetype i = 0; i < c.pieces.size(); ++i) {
            const QByteArray &delta = events[2 + i];
            EXPECT_TRUE(delta.startsWith("event: content_block_delta\n")) << delta.toStdString();
            EXPECT_TRUE(delta.endsWith("}\n\n"));
            EXPECT_EQ(deltaText(delta).toUcs4().size(), c.pieces[i]);
            joined += deltaText(delta);
        }
        EXPECT_EQ(joined, c.answer);
        EXPECT_EQ(data(events[events.size() - 2]).value(QStringLiteral("delta")).toObject().value(QStringLiteral("stop_reason")), "end_turn");
    }
}

TEST(ClaudeCheckFake, ARefusalEndsOnlyTheStreamedRepliesMadeWhileItIsOnAndEveryBodyIsKept)
{
    VirtualClock clock;
    ClaudeCheck::FakeTransport fake(clock);
    const ClaudeHTTPRequest first = request(QStringLiteral("=== TAVIX PAGE 1 ===\none\n"));
    const ClaudeHTTPRequest second = request(QStringLiteral("=== TAVIX PAGE 1 ===\ntwo\n"));

    fake.setRefuse(true);
    QList<QByteArray> events;
    bool done = false;
    // The coroutine runs at once up to its first wait, so the reply is made while refusing is on.
    // The limit of 1000 is far above the number of events, so it reads to the end.
    read(fake, first, &events, 1000, &done);
    fake.setRefuse(false); // read when the reply was made
    ClaudeTransport::Reply whole;
    post(fake, second, &whole);
    // At most 100 steps of one event each: a stream that never ends fails the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 100 && !done; ++i)
        clock.advance(0.03);
    ASSERT_TRUE(done);

    const QJsonObject stop = data(events[events.size() - 2]);
    EXPECT_EQ(stop.value(QStringLiteral("type")), "message_delta");
    EXPECT_EQ(stop.value(QStringLiteral("delta")).toObject().value(QStringLiteral("stop_reason")), "refusal");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(whole.body).object().value(QStringLiteral("stop_reason")), "end_turn");
    // Streamed and posted bodies are kept in one list, in the order they were sent.
    EXPECT_EQ(fake.bodies(), (QList<QByteArray>{first.body, second.body}));
}

TEST(ClaudeCheckFake, EventsArePacedOnTheClockAndAReaderThatStopsEndsTheProducer)
{
    VirtualClock clock;
    ClaudeCheck::FakeTransport fake(clock);
    QList<QByteArray> events;
    bool done = false;
    read(fake, request(QString()), &events, 2, &done);
    EXPECT_TRUE(events.isEmpty());
    // The first event is not there at once either: it takes the full 0.03 s, and 0.029 s is not
    // enough.
    clock.advance(0.029);
    EXPECT_TRUE(events.isEmpty());
    clock.advance(0.001);
    EXPECT_EQ(events.size(), 1);
    clock.advance(0.03);
    EXPECT_EQ(events.size(), 2);
    EXPECT_TRUE(done);
    // The producer wakes once more, finds its reader gone and stops.
    EXPECT_EQ(clock.pendingTimers(), 1);
    clock.advance(0.03);
    EXPECT_EQ(clock.pendingTimers(), 0);
    // A third event would have been due by now, but nothing was added after the reader stopped.
    EXPECT_EQ(events.size(), 2);
}

TEST(ClaudeCheckFake, TheKeyStoreHoldsTheDummyKeyAndCountsReads)
{
    ClaudeCheck::MemoryKeys keys;
    EXPECT_EQ(keys.readKey(), "plain-tag-for-demo");
    keys.writeKey(QStringLiteral("another"));
    // Writing a key and clearing it both leave the stored key as it was.
    keys.writeKey(std::nullopt);
    EXPECT_EQ(keys.readKey(), "plain-tag-for-demo");
    // Only the two reads are counted; the two writes are not.
    EXPECT_EQ(keys.count(), 2);
}
