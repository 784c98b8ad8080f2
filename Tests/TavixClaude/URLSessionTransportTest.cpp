// The real transport against a TLS server on 127.0.0.1 whose authority the test makes; nothing
// leaves this machine.
#include <TavixClaude/ClaudeClient.h>
#include <TavixClaude/URLSessionTransport.h>

#include "Loopback/LoopbackServer.h"
#include "ClientTestSupport.h"
#include "QtPrinting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;
using Kind = ClaudeError::Kind;

// In UTF-8 the umlauts take two bytes, the euro sign three and the emoji four, so a cut in the
// byte stream can fall inside a character. The quote is part of page 1 of the fixture's request,
// which is what lets its check come out as verified.
const QString firstSentence = uR"({"label":"","text":"Größe zählt € 😀.","page":1,"quote":"Größe zählt"})"_s;
const QString secondSentence = uR"({"label":"","text":"Second.","page":1,"quote":""})"_s;
const QString thirdSentence = uR"({"label":"","text":"Third.","page":2,"quote":""})"_s;

// Gives each test its own server and a transport that trusts the suite's authority. Members are
// destroyed in reverse order of declaration, so the client goes before the transport it was built
// on, and the transport before the clock and session. Keep that order when adding members.
class Transport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication takes argc by reference and needs argv for its whole life, so these are
        // static rather than local.
        static int argc = 1;
        static char name[] = "transport";
        static char *argv[] = {name, nullptr};
        // A process may hold only one application object, so one made by another suite in the same
        // program is used as it is.
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        // The folder is deleted when its QTemporaryDir is destroyed; a plain local would remove it
        // as soon as this function returned.
        static QTemporaryDir folder;
        authority = LoopbackAuthority::make(folder.path());
    }

    // The table-driven tests also call this inside their loops, so that each case counts requests
    // from a new server and no changed timeout or limit carries over to the next case.
    void SetUp() override
    {
        ASSERT_TRUE(authority) << "openssl could not make the test authority";
        server = std::make_unique<LoopbackServer>(authority);
        transport = std::make_unique<URLSessionTransport>(session, clock);
        transport->trust({authority->authority});
    }

    // Lives as long as the calls it makes. `pauses` times the waits between attempts.
    ClaudeClient &client(Clock &pauses)
    {
        // Destroys the client made before, so a reference from an earlier call must no longer be
        // used. A test that asks for a client in a loop has to finish each call first.
        made = std::make_unique<ClaudeClient>(*transport, keys, server->host(), pauses);
        return *made;
    }
    ClaudeClient &client() { return client(clock); }

    // Runs the event loop until `done` holds; false after 30 s.
    static bool waitFor(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(30000);
        // The condition is looked at before the deadline, so one that came true in the last turn
        // still counts. Each turn is bounded by 50 ms so that both are looked at again even when
        // no events come.
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    // Made once for the suite and shared by its tests. It stays empty if making it failed, and
    // SetUp then reports that before the value is used.
    static inline std::optional<LoopbackAuthority> authority;
    QNetworkAccessManager session;
    VirtualClock clock;
    // The server must find this same key in the x-api-key header.
    MemoryKeyStore keys = [] {
        MemoryKeyStore made;
        made.key = QStringLiteral("sk-loopback");
        return made;
    }();
    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<URLSessionTransport> transport;
    std::unique_ptr<ClaudeClient> made;
    const ClaudeRequest request{ClaudeModel::haiku, u"Q"_s, {{1, u"Größe zählt viel"_s}, {2, u"More"_s}}, {}, {}, {}, {},
                                ClaudeRequest::defaultMaxTokens};
};

TEST_F(Transport, WholeReplyCarriesTheGoldenRequest)
{
    server->answer = [](LoopbackExchange &exchange) {
        exchange.reply(200, "application/json", loopbackAnswer(u"{\"sentences\":["_s + secondSentence + u"]}"_s));
    };
    Outcome out;
    auto running = collect(client().send(request, {true, true}), out);
    ASSERT_TRUE(waitFor([&] { return out.done; }));
    ASSERT_TRUE(out.answer) << (out.error ? out.error->message().toStdString() : "");
    EXPECT_EQ(out.answer->sentences.value(0).text, u"Second."_s);
    // Stops here if there was no request, because front() needs a list that is not empty.
    ASSERT_EQ(server->requests.size(), 1);
    const LoopbackRequest &sent = server->requests.front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/messages");
    EXPECT_EQ(sent.headers.value("x-api-key"), "sk-loopback");
    EXPECT_EQ(sent.headers.value("anthropic-version"), "2026-10-21");
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
    EXPECT_FALSE(sent.headers.contains("cookie"));
    // The sent body must equal, byte for byte, the one the request builds with streaming off; the
    // next test compares the variant with streaming on.
    EXPECT_EQ(sent.body, request.body(false));
}

// The server sends only enough for one sentence and then waits. The rest goes out from inside the
// sentence callback, so a client that held sentences back until the body ended would never be sent
// the end, and the wait would run out.
TEST_F(Transport, FirstSentenceArrivesBeforeTheRestIsSent)
{
    const QList<QByteArray> events = loopbackStream({firstSentence, secondSentence, thirdSentence});
    LoopbackExchange *held = nullptr;
    server->answer = [&](LoopbackExchange &exchange) {
        EXPECT_EQ(exchange.request.body, request.body(true));
        exchange.startChunks(200, "text/event-stream");
        // The start and the first sentence's delta, then the next delta's first half.
        for (int i = 0; i < 3; ++i)
            exchange.chunk(events[i]);
        exchange.chunk(events[3].left(20));
        // Kept past the handler's return, since the reply is still open and the sentence callback
        // goes on writing to it.
        held = &exchange;
    };
    QStringList seen;
    bool restSent = false;
    Outcome out;
    auto running = collect(client().stream(request, {true, true}, {},
                                           [&](const CitedSentence &sentence) {
                                               seen.append(sentence.text);
                                               // The later sentences come through this same
                                               // callback, and the rest may be sent only once.
                                               if (seen.size() == 1) {
                                                   EXPECT_FALSE(restSent);
                                                   held->chunk(events[3].mid(20));
                                                   // Event 3 has gone out in two parts, its first 20
                                                   // bytes and the remainder, so the whole events
                                                   // resume at 4.
                                                   for (const QByteArray &event : events.mid(4))
                                                       held->chunk(event);
                                                   held->endChunks();
                                                   restSent = true;
                                               }
                                           }),
                           out);
    ASSERT_TRUE(waitFor([&] { return out.done; }));
    ASSERT_TRUE(out.answer) << (out.error ? out.error->message().toStdString() : "");
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(seen, (QStringList{u"Größe zählt € 😀."_s, u"Second."_s, u"Third."_s}));
    EXPECT_EQ(out.answer->sentences.size(), 3);
}

// Lines ending in CRLF, chunks cut inside UTF-8 characters and inside the CRLF: the same answer
// as the whole body read at once.
TEST_F(Transport, ChunksCutAnywhereGiveTheSameAnswer)
{
    QByteArray body;
    for (const QByteArray &event : loopbackStream({firstSentence, secondSentence}))
        body += QByteArray(event).replace("\n", "\r\n");
    const qsizetype euro = body.indexOf("€");
    // Requires the euro sign to be in the body as raw UTF-8. If it were missing, indexOf would
    // give -1 and the cuts would not fall inside a character.
    ASSERT_GT(euro, 0);
    // One cut lies between CR and LF, two inside the euro sign and one before the emoji's last
    // byte. With the euro sign at byte 100, pieces end at 101 and 102, so its three bytes arrive
    // in three chunks. The order must be ascending, as each piece runs from the cut before to the
    // next.
    QList<qsizetype> cuts{body.indexOf("\r\n") + 1, euro + 1, euro + 2, body.indexOf("😀") + 3};
    std::sort(cuts.begin(), cuts.end());
    server->answer = [&](LoopbackExchange &exchange) {
        exchange.startChunks(200, "text/event-stream");
        qsizetype from = 0;
        for (qsizetype cut : cuts) {
            exchange.chunk(body.mid(from, cut - from));
            from = cut;
        }
        exchange.chunk(body.mid(from));
        exchange.endChunks();
    };
    int sentences = 0;
    Outcome out;
    auto running = collect(client().stream(request, {true, true}, {}, [&](const CitedSentence &) { ++sentences; }), out);
    ASSERT_TRUE(waitFor([&] { return out.done; }));
    ASSERT_TRUE(out.answer) << (out.error ? out.error->message().toStdString() : "");
    EXPECT_EQ(sentences, 2);
    EXPECT_EQ(out.answer->sentences.value(0).text, u"Größe zählt € 😀."_s);
    EXPECT_EQ(out.answer->sentences.value(0).check.kind, CitedSentence::Check::Kind::verified);
}

// An HTTP error status must be reported as its own kind, not as a network failure, and in the same
// way for whole and streamed calls. The table also fixes the retries: 401 and 429 end the call at
// once, while 529 is asked again.
TEST_F(Transport, StatusesAreRepliesNotNetworkFailures)
{
    const struct {
        const char *name;
        bool stream;
        int status;
        Kind kind;
        // Counts all requests the server sees, so 3 means the first try and two repeats.
        int attempts;
    } cases[] = {
        {"401 whole", false, 401, Kind::badKey, 1},
        {"401 streamed", true, 401, Kind::badKey, 1},
        {"429 whole", false, 429, Kind::rateLimited, 1},
        {"429 streamed", true, 429, Kind::rateLimited, 1},
        {"529 whole", false, 529, Kind::overloaded, 3},
        {"529 streamed", true, 529, Kind::overloaded, 3},
    };
    for (const auto &c : cases) {
        SetUp();
        server->answer = [&](LoopbackExchange &exchange) {
            exchange.reply(c.status, "application/json", R"({"type":"error","error":{"type":"x","message":"no"}})");
        };
        // The pauses between attempts run on a clock of their own, moved on at every turn of
        // the loop: however slowly the replies come, the transport's own limits stay far off.
        VirtualClock pauses;
        Outcome out;
        ClaudeClient &paused = client(pauses);
        auto running = c.stream ? collect(paused.stream(request, {true, true}, {}, [](const CitedSentence &) {}), out)
                                : collect(paused.send(request, {true, true}), out);
        // The condition is evaluated once per turn of the loop, which makes it the place to move
        // the clock. At 0.25 s a turn, a pause of one second is over after four turns of virtual
        // time, without a real wait.
        ASSERT_TRUE(waitFor([&] {
            if (!out.done)
                pauses.advance(0.25);
            return out.done;
        })) << c.name;
        ASSERT_TRUE(out.error) << c.name;
        EXPECT_EQ(out.error->kind, c.kind) << c.name;
        EXPECT_EQ(server->requests.size(), c.attempts) << c.name;
    }
}

// The redirect points to a second listener that only counts connections, so following it would
// show directly. The 302 itself must come back as a rejected reply, streamed or not.
TEST_F(Transport, ARedirectIsNotFollowed)
{
    QTcpServer elsewhere;
    // Port 0 lets the system choose a free port, which the Location header then names.
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost, 0));
    int reached = 0;
    QObject::connect(&elsewhere, &QTcpServer::newConnection, [&] { ++reached; });
    server->answer = [&](LoopbackExchange &exchange) {
        exchange.reply(302, "text/plain", "moved",
                       {"Location: http://127.0.0.1:" + QByteArray::number(elsewhere.serverPort()) + "/v1/messages"});
    };
    for (const bool stream : {false, true}) {
        Outcome out;
        auto running = stream ? collect(client().stream(request, {true, true}, {}, [](const CitedSentence &) {}), out)
                              : collect(client().send(request, {true, true}), out);
        ASSERT_TRUE(waitFor([&] { return out.done; }));
        ASSERT_TRUE(out.error) << stream;
        EXPECT_EQ(out.error->kind, Kind::rejected) << stream;
    }
    // Gives a connection that came late one more turn to be signalled before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(reached, 0);
    // Nothing here takes connections from the listener, so one that had arrived would still be
    // pending.
    EXPECT_FALSE(elsewhere.hasPendingConnections());
}

// Breaks the reply in five ways after it has started. Each must end as a network error without a
// sentence delivered, even when the status was 500.
TEST_F(Transport, BrokenConnections)
{
    const QList<QByteArray> events = loopbackStream({secondSentence, thirdSentence});
    const struct {
        const char *name;
        std::function<void(LoopbackExchange &)> answer;
        QString text; // of the network failure; empty: any
        // Cases that don't set this keep the transport's own value, so that the idle limit does
        // not end them before the failure they are about.
        int idleMilliseconds = URLSessionTransport::idleMilliseconds;
        double advance = 0; // virtual seconds once the headers are in
    } cases[] = {
        {"a drop mid-stream",
         [&](LoopbackExchange &e) {
             e.startChunks(200, "text/event-stream");
             e.chunk(events[0]);
             // Only ten bytes of an event, so the connection drops with a line unfinished.
             e.chunk(events[2].left(10));
             e.drop();
         }},
        {"a stall", [&](LoopbackExchange &e) {
             // Sends the start and then nothing. No clock is advanced in this case, so the 300 ms
             // run out in real time.
             e.startChunks(200, "text/event-stream");
             e.chunk(events[0]);
         }, u"The service did not answer in time."_s, 300},
        {"the whole limit", [&](LoopbackExchange &e) {
             e.startChunks(200, "text/event-stream");
             e.chunk(events[0]);
         }, u"The request took longer than 900 seconds."_s, URLSessionTransport::idleMilliseconds, 900},
        // The limits are lowered here so that the test moves little data; the application's
        // are 8 MiB a line and 64 MiB a body.
        {"a line past its limit", [&](LoopbackExchange &e) {
             e.startChunks(200, "text/event-stream");
             // 300,000 bytes without a line end pass the line limit of 200,000 but stay under the
             // body limit of 1,048,576, so only the line limit can apply.
             e.chunk(QByteArray(300'000, 'x'));
         }, u"A line of the reply was longer than 200000 bytes."_s},
        {"a failed body past its limit", [&](LoopbackExchange &e) {
             e.startChunks(500, "application/json");
             // Here every line is empty, so only the body limit can apply: ten chunks make
             // 1,000,000 bytes, and the eleventh passes 1,048,576.
             for (int i = 0; i < 20; ++i)
                 e.chunk(QByteArray(100'000, '\n'));
         }, u"The reply was larger than 1 MiB."_s},
    };
    for (const auto &c : cases) {
        SetUp();
        transport->setIdleTimeout(c.idleMilliseconds);
        // The body limit comes first, 1 MiB, then the limit for one line.
        transport->setLimits(1 << 20, 200'000);
        server->answer = c.answer;
        int sentences = 0;
        Outcome out;
        auto running = collect(client().stream(request, {true, true}, {}, [&](const CitedSentence &) { ++sentences; }), out);
        if (c.advance > 0) {
            // The request has to reach the server before the clock jumps, so that the limit runs
            // out on a call under way.
            ASSERT_TRUE(waitFor([&] { return !server->requests.isEmpty(); }));
            clock.advance(c.advance);
        }
        ASSERT_TRUE(waitFor([&] { return out.done; })) << c.name;
        ASSERT_TRUE(out.error) << c.name;
        EXPECT_EQ(out.error->kind, Kind::network) << c.name;
        if (!c.text.isEmpty()) {
            EXPECT_EQ(out.error->text, c.text) << c.name;
        }
        EXPECT_EQ(sentences, 0) << c.name;
    }
}

// The server leaves its reply open after the first sentence, so nothing but the cancel can end the
// call promptly.
TEST_F(Transport, CancellingClosesTheSocket)
{
    const QList<QByteArray> events = loopbackStream({secondSentence, thirdSentence});
    server->answer = [&](LoopbackExchange &exchange) {
        exchange.startChunks(200, "text/event-stream");
        for (int i = 0; i < 3; ++i)
            exchange.chunk(events[i]);
    };
    auto cancellation = std::make_shared<ClaudeCancellation>();
    int sentences = 0;
    Outcome out;
    auto running = collect(client().stream(request, {true, true}, {}, [&](const CitedSentence &) { ++sentences; }, cancellation), out);
    ASSERT_TRUE(waitFor([&] { return sentences == 1; }));
    // Waiting for the next line now: the cancel must end the wait and the connection.
    cancellation->cancel();
    ASSERT_TRUE(waitFor([&] { return out.done; }));
    // Cancelling is an outcome of its own: it is flagged as cancelled and must not also be
    // reported as an error.
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.error);
    ASSERT_EQ(server->exchanges().size(), 1);
    // The server learns of the closed socket through later events, so this is waited for rather
    // than read at once.
    EXPECT_TRUE(waitFor([&] { return server->exchanges().front()->closedByPeer(); }));
}

TEST_F(Transport, RefusedHostsAndAuthorities)
{
    server->answer = [](LoopbackExchange &exchange) {
        exchange.reply(200, "application/json", loopbackAnswer(u"{\"sentences\":[]}"_s));
    };
    {
        // Not trusted: the handshake fails, and no request reaches the server.
        URLSessionTransport stranger(session, clock);
        ClaudeClient client(stranger, keys, server->host(), clock);
        Outcome out;
        auto running = collect(client.send(request, {true, true}), out);
        ASSERT_TRUE(waitFor([&] { return out.done; }));
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->kind, Kind::network);
        EXPECT_TRUE(server->requests.isEmpty());
    }
    // A server without an authority speaks plain HTTP.
    LoopbackServer plain(std::nullopt);
    plain.answer = server->answer;
    // Four combinations of switch and host, each with its own transport. Plain HTTP may pass only
    // when loopback has been allowed and the host is the loopback server; the switch must not open
    // the way to the other host.
    for (const bool seam : {false, true}) {
        for (const QString &host : {plain.host(), u"http://10.0.0.1:9"_s}) {
            URLSessionTransport loopback(session, clock);
            if (seam)
                loopback.allowLoopbackHttp();
            ClaudeClient client(loopback, keys, host, clock);
            Outcome out;
            auto running = collect(client.send(request, {true, true}), out);
            ASSERT_TRUE(waitFor([&] { return out.done; }));
            const bool allowed = seam && host == plain.host();
            EXPECT_EQ(out.error.has_value(), !allowed) << host.toStdString() << seam;
            if (!allowed && out.error) {
                EXPECT_EQ(out.error->kind, Kind::network);
                // The text has to name claude.host, which tells a refused host setting apart from
                // a connection that failed.
                EXPECT_TRUE(out.error->text.contains(u"claude.host"_s)) << out.error->text.toStdString();
            }
        }
    }
    // One request in all four passes: the refused ones must end before anything is sent.
    EXPECT_EQ(plain.requests.size(), 1);
}

} // namespace
