/*
 * Feeds server-sent events to ClaudeStreamReader in chosen pieces and compares what comes out with
 * fixed values or with AnswerParser's reading of the same reply as one body. feed() takes raw
 * bytes and returns the sentences they complete, progress() tells the token and byte counts so
 * far, and finish() comes last and gives the whole answer. Both feed() and finish() can throw
 * ClaudeError, which failureOf turns into a value to compare. The tests share the constant request
 * and recorded stream but use a new reader for each stream, since a reader carries state from one
 * feed to the next.
 */
#include <TavixClaude/ClaudeStreamReader.h>

#include <TavixClaude/AnswerParser.h>
#include <TavixClaude/ClaudeError.h>

#include "QtPrinting.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using Kind = ClaudeError::Kind;

// The evidence holds pages 2 and 3 only. The recorded answer quotes both of them and also names
// page 9, so it covers a citation of a page that was never sent.
const ClaudeRequest request(ClaudeModel::haiku, u"Q"_s,
                            {{2, u"Two pages of evidence were collected."_s},
                             {3, u"The sample comprised forty adult volunteers."_s}},
                            {}, {}, {}, {}, ClaudeRequest::defaultMaxTokens);

// A stream as the service sends it: event names, a comment, a keep-alive, a block stop, and
// non-ASCII text so that byte splits fall inside characters.
const QByteArray recorded = R"(event: message_start
data: {"type":"message_start","message":{"id":"msg_1","type":"message","role":"assistant","model":"claude-haiku-5-5","content":[],"stop_reason":null,"usage":{"input_tokens":1200,"output_tokens":1}}}

event: content_block_start
data: {"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}}

: a comment
event: ping
data: {"type": "ping"}

event: content_block_delta
data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"{\"sentences\":[{\"label\":\"\",\"text\":\"Forty took part.\",\"page\":3,"}}

event: content_block_delta
data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"\"quote\":\"forty adult volunteers\"},{\"label\":\"Größe\",\"text\":\"Two pages — «ok» {x}\",\"page\":2,\"quote\":\"Two pages of evidence\"}"}}

event: content_block_delta
data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":",{\"label\":\"\",\"text\":\" \",\"page\":2,\"quote\":\"\"},{\"label\":\"\",\"text\":\"Uncited.\",\"page\":9,\"quote\":\"\"}]}"}}

event: content_block_stop
data: {"type":"content_block_stop","index":0}

event: message_delta
data: {"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":87}}

event: message_stop
data: {"type":"message_stop"}

)";

// The answer text that the deltas carry.
QString answerText()
{
    // Keep this equal to the decoded text of the three deltas in the recorded stream. The whole
    // reply is built from it, and the progress test takes its UTF-8 length as the expected byte
    // count.
    return uR"({"sentences":[{"label":"","text":"Forty took part.","page":3,"quote":"forty adult volunteers"},)"
        uR"({"label":"Größe","text":"Two pages — «ok» {x}","page":2,"quote":"Two pages of evidence"},)"
        uR"({"label":"","text":" ","page":2,"quote":""},{"label":"","text":"Uncited.","page":9,"quote":""}]})"_s;
}

// The same reply as one whole body.
QByteArray wholeReply()
{
    const QString text = answerText();
    return QJsonDocument(QJsonObject{
                             {u"model"_s, u"claude-haiku-5-5"_s},
                             {u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}},
                             {u"stop_reason"_s, u"end_turn"_s},
                             {u"usage"_s, QJsonObject{{u"input_tokens"_s, 1200}, {u"output_tokens"_s, 87}}},
                         })
        .toJson();
}

// One event as a "data:" line and its ending empty line.
QByteArray event(const char *json)
{
    return "data: " + QByteArray(json) + "\n\n";
}

// Catches ClaudeError alone, so an exception of another type escapes and fails the test. The
// result is nullopt when the run throws nothing, which differs from each expected error.
std::optional<ClaudeError> failureOf(const auto &run)
{
    try {
        run();
    } catch (const ClaudeError &error) {
        return error;
    }
    return std::nullopt;
}

TEST(ClaudeStreamReader, AnyByteSplitGivesTheSameSentencesAndTheWholeReplysAnswer)
{
    // The parser for whole replies sets the expected result, so streaming and non-streaming calls
    // are held to the same sentences, ids, checks and usage.
    const ClaudeAnswer expected = AnswerParser::parse(200, wholeReply(), request);
    ASSERT_EQ(expected.sentences.size(), 3); // the blank sentence is skipped and uses no id
    // With CRLF endings the cuts also fall between the carriage return and the line feed, where a
    // reader could mistake one line ending for two and end an event too early.
    QByteArray crlf = recorded;
    crlf.replace("\n", "\r\n");
    for (const QByteArray &stream : {recorded, crlf}) {
        // The bounds include 0 and the full size, so the first or the second feed may be empty.
        // Cuts inside a multi-byte character such as the ö of "Größe" show that bytes must be held
        // back until the character is whole.
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            ClaudeStreamReader reader(request);
            QList<CitedSentence> sentences = reader.feed(stream.left(cut));
            sentences.append(reader.feed(stream.mid(cut)));
            ASSERT_EQ(sentences, expected.sentences) << "cut at " << cut;
            EXPECT_EQ(reader.finish(), expected) << "cut at " << cut;
        }
    }
}

TEST(ClaudeStreamReader, SentencesArriveWithTheDeltaThatClosesThem)
{
    ClaudeStreamReader reader(request);
    QList<qsizetype> perChunk;
    QList<qint64> ids;
    // Splitting drops the line feed, so it is put back on each piece. The recording ends in a line
    // feed, so the last piece is empty and feeds one more empty line, which must do nothing
    // because no event is pending.
    for (const QByteArray &chunk : recorded.split('\n')) {
        const QList<CitedSentence> now = reader.feed(chunk + '\n');
        perChunk.append(now.size());
        for (const CitedSentence &s : now)
            ids.append(s.id);
    }
    // The first delta stops after "page":3, inside an object and closes no sentence. The second
    // closes ids 0 and 1, and the third closes the blank sentence, which takes no id, and then id
    // 2.
    EXPECT_EQ(ids, (QList<qint64>{0, 1, 2}));
    // Only the empty lines after the second and third deltas hand out sentences.
    EXPECT_EQ(std::count_if(perChunk.begin(), perChunk.end(), [](qsizetype n) { return n > 0; }), 2);
    // The 87 output tokens of message_delta replace the 1 from message_start. The byte count is
    // that of the decoded text in UTF-8, without the backslashes that the JSON on the wire needs.
    EXPECT_EQ(reader.progress(), (ClaudeStreamProgress{1200, 87, answerText().toUtf8().size()}));
}

TEST(ClaudeStreamReader, LinesAndDataFields)
{
    const QByteArray start = event(R"({"type":"message_start","message":{"usage":{"input_tokens":5}}})");
    // A chunk that ends inside a line gives nothing until the rest arrives.
    ClaudeStreamReader reader(request);
    // The bytes held back are just the last line feed. The data line is there, but an event counts
    // only once an empty line ends it, so the token count is still unreported.
    EXPECT_TRUE(reader.feed(start.left(start.size() - 1)).isEmpty());
    EXPECT_EQ(reader.progress().inputTokens, std::nullopt);
    reader.feed("\n");
    EXPECT_EQ(reader.progress().inputTokens, 5);

    const struct {
        const char *name;
        QByteArray stream;
        // Expected input tokens after the feed, or nullopt when the event must leave them
        // unreported.
        std::optional<qint64> input;
    } cases[] = {
        {"no space after data:", "data:{\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":7}}}\n\n", 7},
        {"two data lines joined by a line feed",
         "data: {\"type\":\"message_start\",\ndata: \"message\":{\"usage\":{\"input_tokens\":8}}}\n\n", 8},
        {"event name, id and retry lines are ignored",
         "event: error\nid: 4\nretry: 10\ndata: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":9}}}\n\n", 9},
        {"the kind comes from the JSON, not the event name",
         "event: message_start\ndata: {\"message\":{\"usage\":{\"input_tokens\":9}}}\n\n", std::nullopt},
        {"data that is not an object", "data: [1]\n\n", std::nullopt},
        {"type that is not text", "data: {\"type\":1}\n\n", std::nullopt},
        {"an event never ended by an empty line", "data: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":3}}}\n", std::nullopt},
        {"a space inside the JSON keeps its meaning", "data:  {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":6}}}\n\n", 6},
    };
    // Input that has no meaning for the reader must be passed over quietly: feed() runs outside
    // failureOf here, so a throw would fail the test. finish() is not called, which is why the
    // event without an empty line stays pending.
    for (const auto &c : cases) {
        ClaudeStreamReader r(request);
        EXPECT_TRUE(r.feed(c.stream).isEmpty()) << c.name;
        EXPECT_EQ(r.progress().inputTokens, c.input) << c.name;
    }
}

TEST(ClaudeStreamReader, DeltaBytesAndBlocks)
{
    // Block 0 is a thinking block and block 1 a text block. The deltas below pick one of them, or
    // an index that was never started.
    const QByteArray start = event(R"({"type":"message_start","message":{"usage":{"input_tokens":10,"output_tokens":1}}})")
        + event(R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking"}})")
        + event(R"({"type":"content_block_start","index":1,"content_block":{"type":"text","text":""}})");
    // Stays escaped because it is pasted into a JSON string. It is 63 characters here and 51 bytes
    // once the 12 backslashes are decoded, which is the count that the cases expect. The sentence
    // object is closed but the array is not, so a sentence must come out before the answer ends.
    const QByteArray sentence = R"({\"sentences\":[{\"text\":\"Forty.\",\"page\":3,\"quote\":\"\"})";
    const struct {
        const char *name;
        QByteArray delta;
        // Text bytes count for progress even when the block yields no sentences, so the same delta
        // gives 51 bytes in three cases but a sentence only in a started text block.
        qint64 bytes;
        qsizetype sentences;
    } cases[] = {
        {"a text delta of a text block", R"({"type":"text_delta","text":")" + sentence + R"("})", 51, 1},
        {"a block that never started", R"({"type":"text_delta","text":")" + sentence + R"("})", 51, 0},
        {"a thinking block", R"({"type":"text_delta","text":")" + sentence + R"("})", 51, 0},
        {"thinking", R"({"type":"thinking_delta","thinking":"é"})", 2, 0},
        {"partial JSON", R"({"type":"input_json_delta","partial_json":"{}"})", 2, 0},
        {"a delta that is not an object", R"("text")", 0, 0},
    };
    // Runs parallel to the cases: entry i is the block index for case i, so a case added or moved
    // above needs the same change here. The é sent to block 0 counts as 2 bytes, its length in
    // UTF-8.
    const QByteArray indexOf[] = {"1", "7", "0", "0", "1", "1"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        ClaudeStreamReader reader(request);
        reader.feed(start);
        const QByteArray delta = R"({"type":"content_block_delta","index":)" + indexOf[i] + R"(,"delta":)" + c.delta + "}";
        EXPECT_EQ(reader.feed("data: " + delta + "\n\n").size(), c.sentences) << c.name;
        EXPECT_EQ(reader.progress(), (ClaudeStreamProgress{10, 1, c.bytes})) << c.name;
    }
}

TEST(ClaudeStreamReader, UsageAcrossMessageDelta)
{
    ClaudeStreamReader reader(request);
    EXPECT_EQ(reader.progress(), ClaudeStreamProgress{});
    EXPECT_NE(reader.progress(), (ClaudeStreamProgress{0, 0, 0})); // unreported differs from 0
    reader.feed(event(R"({"type":"message_start","message":{"usage":{"input_tokens":40,"output_tokens":2}}})"));
    reader.feed(event(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":30}})"));
    // The message_delta names only output tokens, so the 40 input tokens from the start must
    // survive. A later figure replaces the earlier one and is not added to it: 30, not 32.
    EXPECT_EQ(reader.progress(), (ClaudeStreamProgress{40, 30, 0}));
    reader.feed(event(R"({"type":"message_delta","usage":{"input_tokens":41}})"));
    EXPECT_EQ(reader.progress(), (ClaudeStreamProgress{41, 30, 0}));
}

TEST(ClaudeStreamReader, Failures)
{
    // The text so far is a sentences array with one finished object and no closing brackets. Each
    // failure therefore strikes after a sentence has already been handed out.
    const QByteArray begun = event(R"({"type":"message_start","message":{"model":"m","usage":{"input_tokens":1}}})")
        + event(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})")
        + event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"{\"sentences\":[{\"text\":\"A.\"}"}})");
    // Expected when the input ends without message_stop, even if the answer's JSON is complete, as
    // it is once the case below adds the closing brackets.
    const ClaudeError closed{Kind::network, u"The connection closed before the answer was complete."_s};
    const struct {
        const char *name;
        QByteArray stream;
        // For the overloaded, rate limit and key kinds the text is empty even if the service sent
        // a message. Only a rejection carries the message, or "stream error" when there is none.
        ClaudeError error;
    } cases[] = {
        {"overloaded", event(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"), {Kind::overloaded, {}}},
        {"api error", event(R"({"type":"error","error":{"type":"api_error"}})"), {Kind::overloaded, {}}},
        {"rate limit", event(R"({"type":"error","error":{"type":"rate_limit_error"}})"), {Kind::rateLimited, {}}},
        {"authentication", event(R"({"type":"error","error":{"type":"authentication_error"}})"), {Kind::badKey, {}}},
        {"permission", event(R"({"type":"error","error":{"type":"permission_error"}})"), {Kind::badKey, {}}},
        {"other type", event(R"({"type":"error","error":{"type":"invalid_request_error","message":"M"}})"), {Kind::rejected, u"M"_s}},
        {"no type, no message", event(R"({"type":"error","error":{}})"), {Kind::rejected, u"stream error"_s}},
        {"no error object", event(R"({"type":"error"})"), {Kind::rejected, u"stream error"_s}},
        {"no message_stop after sentences", event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"]}"}})"), closed},
        {"an error as the last event, without an empty line", R"(data: {"type":"error","error":{"type":"rate_limit_error"}})", {Kind::rateLimited, {}}},
        {"a stop that needs finish to dispatch, then a bad body",
         R"(data: {"type":"message_stop"})", {Kind::unreadable, {}}},
    };
    for (const auto &c : cases) {
        ClaudeStreamReader reader(request);
        // Feeding and finishing share one run because the error may come from either. A complete
        // error event throws while it is fed, but a last line without its empty line is handled
        // only in finish(). In the last case that line is a stop, and the answer text still lacks
        // its closing brackets, so it is unreadable.
        const auto error = failureOf([&] {
            reader.feed(begun + c.stream);
            reader.finish();
        });
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(ClaudeStreamReader, AnOverlongLineIsANetworkFailure)
{
    ClaudeStreamReader reader(request);
    // Four pieces without a line feed fill the line up to the limit, which must still be accepted.
    // One more byte goes over it and must throw from feed() itself, so that a line that never ends
    // cannot grow the buffer without bound.
    const QByteArray piece(ClaudeStreamReader::maximumLine / 4, 'x');
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(reader.feed(piece).isEmpty());
    const auto error = failureOf([&] { reader.feed("x"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Kind::network);
}

} // namespace
