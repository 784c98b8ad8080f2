/*
 * Tests ClaudeClient without a network: which requests it refuses before sending, how it retries
 * overloaded replies, how it streams sentences, how cancelling ends a call and which hosts it
 * accepts. Two fake transports hand out scripted replies in order and stamp each request with the
 * time of a VirtualClock, so pauses between attempts are checked as exact seconds. A test that
 * sends starts the call through collect, which records the result in an Outcome, and advances the
 * clock by hand where a pause is expected. The clock is declared before the transport, which keeps
 * a reference to it.
 */
#include <TavixClaude/ClaudeClient.h>

#include <TavixClaude/ClaudeError.h>

#include "ClientTestSupport.h"
#include "QtPrinting.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace Qt::StringLiterals;
using Kind = ClaudeError::Kind;

// Answers each post with the next scripted reply, and notes when it was asked.
class FakeTransport final : public ClaudeTransport {
public:
    explicit FakeTransport(const Clock &clock) : m_clock(clock) {}
    // One entry per expected post. post() takes the front without checking, so a test must script
    // at least as many replies as the client asks for; front() on an empty deque is undefined.
    std::deque<Reply> replies;
    QList<double> postedAt;
    QList<ClaudeHTTPRequest> posted;

    // Nothing is awaited here, so virtual time passes only when a test advances the clock, never
    // inside a post. The cancellation is unnamed because this fake does not react to it, which
    // leaves cancelling to the client's own handling.
    QCoro::Task<Reply> post(ClaudeHTTPRequest request, std::shared_ptr<ClaudeCancellation>) override
    {
        posted.append(request);
        postedAt.append(m_clock.now());
        Reply reply = replies.front();
        replies.pop_front();
        co_return reply;
    }

private:
    const Clock &m_clock;
};

// One scripted attempt of a streamed POST: a failure status, or chunks and how they end.
struct StreamAttempt {
    // 0 means the attempt connects and streams its chunks. Any other value is the HTTP status of
    // the failure, and then chunks and broken are not used.
    int failedStatus = 0;
    QList<QByteArray> chunks;
    std::optional<ClaudeError> broken; // the connection fails after the chunks
};

// Scripted like FakeTransport, but an attempt answers with either a failed status or a generator
// of chunks. Deriving from ClaudeStreamingTransport is what lets the client stream; given the
// plain fake it falls back to whole replies.
class FakeStreamingTransport final : public ClaudeStreamingTransport {
public:
    explicit FakeStreamingTransport(const Clock &clock) : m_clock(clock) {}
    std::deque<StreamAttempt> attempts;
    QList<double> streamedAt;
    QList<ClaudeHTTPRequest> streamed;

    QCoro::Task<Reply> post(ClaudeHTTPRequest, std::shared_ptr<ClaudeCancellation>) override
    {
        // Coming here means the client took the whole-reply path although it was given a streaming
        // transport. ADD_FAILURE does not stop the test, so an empty reply is still returned to
        // let the caller finish.
        ADD_FAILURE() << "a streaming transport is asked to stream";
        co_return Reply{};
    }

    QCoro::Task<ClaudeStreamReply> stream(ClaudeHTTPRequest request, std::shared_ptr<ClaudeCancellation>) override
    {
        streamed.append(request);
        streamedAt.append(m_clock.now());
        StreamAttempt attempt = attempts.front();
        attempts.pop_front();
        if (attempt.failedStatus)
            co_return ClaudeStreamReply{ClaudeStreamReply::Failed{attempt.failedStatus, {}}};
        co_return ClaudeStreamReply{chunks(attempt)};
    }

private:
    // Takes the attempt by value because a generator keeps its parameters in its own frame and is
    // read after stream() has returned. A reference to the local attempt there would dangle.
    static QCoro::AsyncGenerator<QByteArray> chunks(StreamAttempt attempt)
    {
        for (QByteArray &chunk : attempt.chunks)
            co_yield chunk;
        // Thrown after the last chunk, so the reader has already handled the chunks when the
        // exception surfaces from its loop.
        if (attempt.broken)
            throw *attempt.broken;
    }
    const Clock &m_clock;
};

// Frames one JSON object as a server-sent event: a data line followed by an empty line, which
// marks the event as complete.
QByteArray event(const QByteArray &json)
{
    return "data: " + json + "\n\n";
}

// The answer is itself JSON, carried as a string inside the event's JSON, and QJsonDocument
// escapes the inner quotes. A piece need not be valid JSON on its own, so twoSentences can cut the
// answer between its two sentences.
QByteArray textDelta(const QString &text)
{
    const QJsonObject delta{{u"type"_s, u"content_block_delta"_s},
                            {u"index"_s, 0},
                            {u"delta"_s, QJsonObject{{u"type"_s, u"text_delta"_s}, {u"text"_s, text}}}};
    return event(QJsonDocument(delta).toJson(QJsonDocument::Compact));
}

// A streamed answer of two sentences, one chunk per event.
const QList<QByteArray> twoSentences = {
    event(R"({"type":"message_start","message":{"model":"claude-haiku-5-5","usage":{"input_tokens":50,"output_tokens":1}}})"),
    event(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
    event(R"({"type":"ping"})"),
    textDelta(uR"({"sentences":[{"label":"","text":"One.","page":1,"quote":""},)"_s),
    textDelta(uR"({"label":"","text":"Two.","page":1,"quote":""}]})"_s),
    event(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":20}})"),
    event(R"({"type":"message_stop"})"),
};

// An overload reported inside a stream that has already begun, when a status such as 529 can no
// longer be sent.
const QByteArray overloadedEvent = event(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})");

// An https host that endpoint() accepts, so tests using it get past the host check.
const QString host = u"https://api.example.test"_s;

// A whole reply whose answer holds one sentence, which is why the tests that use it expect
// sentences.size() to be 1.
QByteArray goodReply()
{
    const QString text = uR"({"sentences":[{"label":"","text":"Yes.","page":1,"quote":""}]})"_s;
    return QJsonDocument(QJsonObject{{u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}},
                                     {u"stop_reason"_s, u"end_turn"_s}})
        .toJson();
}

// Varies just the pages. An empty list counts as nothing to send, even though the question is
// still there.
ClaudeRequest withPages(QList<PageText> pages)
{
    return ClaudeRequest(ClaudeModel::haiku, u"Q"_s, pages, {}, {}, {}, {}, ClaudeRequest::defaultMaxTokens);
}

// The first row is off, lacks consent, has no pages, a bad host and no key, yet must report off.
// Rows that also break later checks prove the order of the checks, not just that each one exists.
TEST(ClaudeClient, RefusalsComeInOrderAndEarlierOnesNeverReadTheKey)
{
    const ClaudeRequest some = withPages({{1, u"Text"_s}});
    const ClaudeRequest none = withPages({});
    const struct {
        const char *name;
        // The first switch turns the feature on, the second records consent.
        ClaudeSwitches switches;
        const ClaudeRequest *request;
        QString host;
        std::optional<QString> key;
        Kind refusal;
        // Expected key reads: 0 until the switches, the pages and the host have passed, then
        // exactly 1.
        int reads;
    } cases[] = {
        {"off beats everything", {false, false}, &none, u"ftp://x"_s, {}, Kind::off, 0},
        {"no consent", {true, false}, &none, u"ftp://x"_s, {}, Kind::noConsent, 0},
        {"nothing to send", {true, true}, &none, u"ftp://x"_s, {}, Kind::nothingToSend, 0},
        {"a host that is refused", {true, true}, &some, u"ftp://x"_s, {}, Kind::network, 0},
        {"no key", {true, true}, &some, host, {}, Kind::noKey, 1},
        {"a key of white space only", {true, true}, &some, host, u" \t\r\n"_s, Kind::noKey, 1},
    };
    for (const auto &c : cases) {
        MemoryKeyStore keys;
        keys.key = c.key;
        VirtualClock clock;
        FakeTransport transport(clock);
        const ClaudeClient client(transport, keys, c.host, clock);
        try {
            // prepare() refuses by throwing, so getting past this call is itself the failure.
            client.prepare(*c.request, c.switches, false);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const ClaudeError &error) {
            EXPECT_EQ(error.kind, c.refusal) << c.name;
            if (error.kind == Kind::network) {
                // Kind::network also stands for lost connections, so the text has to name the
                // setting that was refused.
                EXPECT_TRUE(error.text.contains(u"\"claude.host\"")) << c.name;
            }
        }
        EXPECT_EQ(keys.reads, c.reads) << c.name;
    }
}

// The stored key has spaces before it and a newline after it, and the header must carry neither,
// as a newline would end the header line. Comparing the whole map also catches an unexpected extra
// header.
TEST(ClaudeClient, PreparedRequestCarriesTheTrimmedKeyAndTheBody)
{
    MemoryKeyStore keys;
    keys.key = u"  sk-test-123\n"_s;
    VirtualClock clock;
    FakeTransport transport(clock);
    const ClaudeClient client(transport, keys, host, clock);
    const ClaudeRequest request = withPages({{1, u"Text"_s}});
    for (const bool stream : {false, true}) {
        const ClaudeHTTPRequest http = client.prepare(request, {true, true}, stream);
        EXPECT_EQ(http.url, QUrl(u"https://api.example.test/v1/messages"_s));
        EXPECT_EQ(http.headers, (QMap<QString, QString>{{u"x-api-key"_s, u"sk-test-123"_s},
                                                         {u"anthropic-version"_s, u"2026-10-21"_s},
                                                         {u"content-type"_s, u"application/json"_s}}));
        EXPECT_EQ(http.body, request.body(stream));
    }
}

// Attempts happen at 0, 2 and 8 seconds: a pause of 2 after the first overloaded reply, 6 after
// the second, and a third one is final. 500 and 503 are retried like 529, while 429 and 401 end
// the call at once, even when the 429 follows a retry.
TEST(ClaudeClient, OnlyOverloadedIsRetriedAfterTheTwoPauses)
{
    const struct {
        const char *name;
        // One status per attempt, in order. Failures get an empty body, so the error kind has to
        // come from the status alone.
        QList<int> statuses;
        std::optional<Kind> failure;
        QList<double> postedAt;
    } cases[] = {
        {"at once", {200}, {}, {0}},
        {"529 three times", {529, 529, 529}, Kind::overloaded, {0, 2, 8}},
        {"500 then success", {500, 200}, {}, {0, 2}},
        {"529 twice then success", {529, 503, 200}, {}, {0, 2, 8}},
        {"429 is not retried", {429}, Kind::rateLimited, {0}},
        {"401 is not retried", {401}, Kind::badKey, {0}},
        {"overloaded then a rate limit", {529, 429}, Kind::rateLimited, {0, 2}},
    };
    for (const auto &c : cases) {
        MemoryKeyStore keys;
        keys.key = u"k"_s;
        VirtualClock clock;
        FakeTransport transport(clock);
        for (const int status : c.statuses)
            transport.replies.push_back({status, status == 200 ? goodReply() : QByteArray()});
        const ClaudeClient client(transport, keys, host, clock);
        Outcome out;
        auto running = collect(client.send(withPages({{1, u"Text"_s}}), {true, true}), out);
        // Twenty steps of half a second reach 10 seconds, past the last attempt at 8. The bound
        // makes a call that never ends fail at the assertion below instead of hanging the test.
        for (int i = 0; i < 20 && !out.done; ++i)
            clock.advance(0.5);
        ASSERT_TRUE(out.done) << c.name;
        EXPECT_EQ(transport.postedAt, c.postedAt) << c.name;
        EXPECT_EQ(keys.reads, 1) << c.name; // prepared once for every attempt
        if (c.failure) {
            // A missing error becomes nullopt and fails the comparison, so it is never
            // dereferenced while unset.
            EXPECT_EQ(out.error ? std::optional(out.error->kind) : std::nullopt, c.failure) << c.name;
        } else {
            ASSERT_TRUE(out.answer) << c.name;
            EXPECT_EQ(out.answer->sentences.size(), 1) << c.name;
        }
        // A finished call must leave no pause timer behind in the clock.
        EXPECT_EQ(clock.pendingTimers(), 0) << c.name;
    }
}

// The 529 starts a pause of 2 seconds and the cancel comes 1 second into it. The call has to end
// within cancel() itself, since no time passes before done is checked. A second reply is scripted
// so that a stray attempt would be counted rather than read from an empty queue.
TEST(ClaudeClient, CancellingDuringAPauseEndsTheCallWithoutAnotherAttempt)
{
    MemoryKeyStore keys;
    keys.key = u"k"_s;
    VirtualClock clock;
    FakeTransport transport(clock);
    transport.replies = {{529, {}}, {200, goodReply()}};
    const ClaudeClient client(transport, keys, host, clock);
    auto cancellation = std::make_shared<ClaudeCancellation>();
    Outcome out;
    auto running = collect(client.send(withPages({{1, u"Text"_s}}), {true, true}, cancellation), out);
    clock.advance(1);
    EXPECT_FALSE(out.done);
    cancellation->cancel();
    EXPECT_TRUE(out.done);
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.error);
    // Runs past the 2 and 8 second marks, where a retry would have been posted.
    clock.advance(10);
    EXPECT_EQ(transport.posted.size(), 1);
}

// Traces twoSentences through the client. message_start gives 50 input tokens and 1 output token;
// the first piece of text is 61 bytes and completes sentence 0; the second adds 48, making 109,
// and completes sentence 1. message_delta then replaces the output count with 20 rather than
// adding to the 1.
TEST(ClaudeClient, StreamedSentencesComeAfterTheirChunksProgress)
{
    MemoryKeyStore keys;
    keys.key = u"k"_s;
    VirtualClock clock;
    FakeStreamingTransport transport(clock);
    transport.attempts = {{0, twoSentences, {}}};
    const ClaudeClient client(transport, keys, host, clock);
    // Both callbacks write to one list, so the order between progress and sentences is checked as
    // well.
    QStringList log;
    Outcome out;
    auto running = collect(client.stream(
                               withPages({{1, u"Text"_s}}), {true, true},
                               [&](const ClaudeStreamProgress &p) {
                                   log.append(u"progress %1 %2 %3"_s.arg(p.inputTokens.value_or(-1)).arg(p.outputTokens).arg(p.deltaBytes));
                               },
                               [&](const CitedSentence &s) { log.append(u"sentence %1 %2"_s.arg(s.id).arg(s.text)); }),
                           out);
    ASSERT_TRUE(out.done);
    ASSERT_TRUE(out.answer) << (out.error ? out.error->message().toStdString() : "");
    // The ping and the block start change nothing, so they report no progress.
    EXPECT_EQ(log, (QStringList{u"progress 50 1 0"_s, u"progress 50 1 61"_s, u"sentence 0 One."_s,
                                u"progress 50 1 109"_s, u"sentence 1 Two."_s, u"progress 50 20 109"_s}));
    EXPECT_EQ(out.answer->sentences.size(), 2);
    EXPECT_EQ(out.answer->outputTokens, 20);
    EXPECT_TRUE(transport.streamed.front().body.contains("\"stream\":true"));
}

// An overloaded attempt is repeated only while no sentence has been handed over, since a new
// attempt starts the answer again and would deliver that sentence twice. A rate limit, a dropped
// connection and an early end are final at once.
TEST(ClaudeClient, StreamedFailuresAndRetries)
{
    // Skips the ping and the second sentence, so exactly one sentence is complete when the
    // overload arrives.
    const QList<QByteArray> oneThenOverloaded = {twoSentences[0], twoSentences[1], twoSentences[3], overloadedEvent};
    // Expected when the chunks run out before the answer is complete, as in the last row, whose
    // four events contain one full sentence.
    const ClaudeError closed{Kind::network, u"The connection closed before the answer was complete."_s};
    const struct {
        const char *name;
        std::deque<StreamAttempt> attempts;
        std::optional<ClaudeError> failure;
        QList<double> streamedAt;
        int sentences; // handed to the callback
    } cases[] = {
        {"overloaded before any sentence is tried again", {{0, {overloadedEvent}, {}}, {0, twoSentences, {}}}, {}, {0, 2}, 2},
        {"overloaded after a sentence ends the call", {{0, oneThenOverloaded, {}}}, ClaudeError{Kind::overloaded, {}}, {0}, 1},
        {"529 three times", {{529, {}, {}}, {529, {}, {}}, {529, {}, {}}}, ClaudeError{Kind::overloaded, {}}, {0, 2, 8}, 0},
        {"401 is read like a whole reply", {{401, {}, {}}}, ClaudeError{Kind::badKey, {}}, {0}, 0},
        {"a rate limit event is not retried", {{0, {event(R"({"type":"error","error":{"type":"rate_limit_error"}})")}, {}}},
         ClaudeError{Kind::rateLimited, {}}, {0}, 0},
        {"a connection that drops", {{0, {twoSentences[0]}, ClaudeError{Kind::network, u"reset"_s}}},
         ClaudeError{Kind::network, u"reset"_s}, {0}, 0},
        {"a stream that ends early", {{0, twoSentences.mid(0, 4), {}}}, closed, {0}, 1},
    };
    for (const auto &c : cases) {
        MemoryKeyStore keys;
        keys.key = u"k"_s;
        VirtualClock clock;
        FakeStreamingTransport transport(clock);
        transport.attempts = c.attempts;
        const ClaudeClient client(transport, keys, host, clock);
        int sentences = 0;
        Outcome out;
        // The progress callback is left empty, which the client has to accept.
        auto running = collect(client.stream(withPages({{1, u"Text"_s}}), {true, true}, {},
                                             [&](const CitedSentence &) { ++sentences; }),
                               out);
        for (int i = 0; i < 20 && !out.done; ++i)
            clock.advance(0.5);
        ASSERT_TRUE(out.done) << c.name;
        EXPECT_EQ(out.error, c.failure) << c.name;
        EXPECT_EQ(transport.streamedAt, c.streamedAt) << c.name;
        EXPECT_EQ(sentences, c.sentences) << c.name;
        // Shows that no scripted attempt was left unused.
        EXPECT_TRUE(transport.attempts.empty()) << c.name;
    }
}

// FakeTransport can only post, so stream() has to fall back to one whole reply and return its
// answer without calling either callback.
TEST(ClaudeClient, StreamingWithoutAStreamingTransportAnswersWhole)
{
    MemoryKeyStore keys;
    keys.key = u"k"_s;
    VirtualClock clock;
    FakeTransport transport(clock);
    transport.replies = {{200, goodReply()}};
    const ClaudeClient client(transport, keys, host, clock);
    int calls = 0;
    Outcome out;
    auto running = collect(client.stream(withPages({{1, u"Text"_s}}), {true, true},
                                         [&](const ClaudeStreamProgress &) { ++calls; },
                                         [&](const CitedSentence &) { ++calls; }),
                           out);
    ASSERT_TRUE(out.answer);
    EXPECT_EQ(out.answer->sentences.size(), 1);
    EXPECT_EQ(calls, 0);
    // Asking for a stream here would bring back events where one whole reply is expected.
    EXPECT_FALSE(transport.posted.front().body.contains("\"stream\""));
}

// Without the cancel, both runs would end in a network error: one stream stops early, the other
// throws. The cancel has to win in both, so the outcome is cancelled and carries no error.
TEST(ClaudeClient, CancellingWhileChunksArriveIsCancellationNotAnError)
{
    for (const bool broken : {false, true}) {
        MemoryKeyStore keys;
        keys.key = u"k"_s;
        VirtualClock clock;
        FakeStreamingTransport transport(clock);
        // The first five events hold both sentences but no end of the message, so a second
        // sentence is waiting when the first one cancels.
        transport.attempts = {{0, twoSentences.mid(0, 5),
                               broken ? std::optional(ClaudeError{Kind::network, u"aborted"_s}) : std::nullopt}};
        const ClaudeClient client(transport, keys, host, clock);
        auto cancellation = std::make_shared<ClaudeCancellation>();
        int sentences = 0;
        Outcome out;
        auto running = collect(client.stream(withPages({{1, u"Text"_s}}), {true, true}, {},
                                             [&](const CitedSentence &) {
                                                 ++sentences;
                                                 // Cancels from inside the client's own callback,
                                                 // while the chunk that produced the sentence is
                                                 // still being handled.
                                                 cancellation->cancel();
                                             },
                                             cancellation),
                               out);
        ASSERT_TRUE(out.done);
        EXPECT_TRUE(out.cancelled) << broken;
        EXPECT_FALSE(out.error) << broken;
        EXPECT_EQ(sentences, 1) << broken; // nothing is fed after the cancel
    }
}

TEST(ClaudeClient, AcceptedHosts)
{
    const struct {
        QString host;
        bool loopbackHttp;
        QString endpoint; // empty: refused
    } cases[] = {
        {u"https://api.anthropic.com"_s, false, u"https://api.anthropic.com/v1/messages"_s},
        {u"https://api.example.test/"_s, false, u"https://api.example.test/v1/messages"_s},
        {u"https://127.0.0.1:8443"_s, false, u"https://127.0.0.1:8443/v1/messages"_s},
        {u"https://api.example.test/v1"_s, false, {}},
        {u"https://api.example.test?x=1"_s, false, {}},
        {u"https://api.example.test#f"_s, false, {}},
        {u"https://user:pw@api.example.test"_s, false, {}},
        {u"http://api.example.test"_s, false, {}},
        {u"http://127.0.0.1:8080"_s, false, {}},
        {u"http://127.0.0.1:8080"_s, true, u"http://127.0.0.1:8080/v1/messages"_s},
        {u"http://[::1]:8080"_s, true, u"http://[::1]:8080/v1/messages"_s},
        {u"http://localhost:8080"_s, true, {}},
        {u"http://127.0.0.1.example.test"_s, true, {}},
        {u"http://10.0.0.1"_s, true, {}},
        {u"api.example.test"_s, false, {}},
        {u""_s, false, {}},
        {u"file:///etc/passwd"_s, false, {}},
    };
    // A refused host gives an empty QUrl, which is what an empty expected string turns into.
    for (const auto &c : cases)
        EXPECT_EQ(ClaudeClient::endpoint(c.host, c.loopbackHttp), QUrl(c.endpoint)) << c.host.toStdString();
}

} // namespace
