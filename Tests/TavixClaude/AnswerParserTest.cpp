/*
 * Checks how an HTTP status and body become either a list of cited sentences or a ClaudeError. The
 * status is judged first, then the stop reason, and only then the content, whose text blocks are
 * joined and read as JSON. Each sentence's quote is compared with the page texts of the request,
 * which decides the page shown and the kind of check. The tests share one request and build their
 * bodies around it. Model, token counts and cost are read from the same body, and the last tests
 * cover the answer and error types by themselves.
 */
#include <TavixClaude/AnswerParser.h>

#include "QtPrinting.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Qt::StringLiterals;
using Kind = ClaudeError::Kind;
using CheckKind = CitedSentence::Check::Kind;

// Just pages 2 and 3 are sent, each with one sentence. Quotes in the tests are looked up in these
// texts, so changing a word here changes which checks succeed. The model also matters: its name
// and prices apply when a reply names none.
const ClaudeRequest request(ClaudeModel::haiku, u"Q"_s,
                            {{2, u"Two pages of evidence were collected."_s},
                             {3, u"The sample comprised forty adult volunteers."_s}},
                            {}, {}, {}, {}, ClaudeRequest::defaultMaxTokens);

// A successful reply whose one text block holds `text`, with `extra` members on top.
QByteArray reply(const QString &text, QJsonObject extra = {})
{
    QJsonObject body{{u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}},
                     {u"stop_reason"_s, u"end_turn"_s}};
    // insert() replaces a member that is already there, so an extra stop_reason takes the place of
    // "end_turn".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body.insert(it.key(), it.value());
    return QJsonDocument(body).toJson();
}

// The quote is part of page 3 of the request, so this sentence is verified as it stands.
const QString oneSentence =
    uR"({"sentences":[{"label":"","text":"Forty took part.","page":3,"quote":"forty adult volunteers"}]})"_s;

// Empty when parsing succeeds. Other exception types are not caught, so they fail the test instead
// of passing for an expected error.
std::optional<ClaudeError> failureOf(int status, const QByteArray &body)
{
    try {
        AnswerParser::parse(status, body, request);
    } catch (const ClaudeError &error) {
        return error;
    }
    return std::nullopt;
}

TEST(AnswerParser, StatusAndBodyFailures)
{
    // An error page that is no JSON: the status alone must decide, and parsing must not turn it
    // into "unreadable".
    const QByteArray html = "<html><body>Bad Gateway</body></html>";
    const QByteArray errorObject = R"({"type":"error","error":{"type":"invalid_request_error","message":"max_tokens: too large"}})";
    // Statuses outside 200 to 299 fail whatever the body holds, so 199 is rejected even with a
    // good answer. The error message is used for a rejection only, and "HTTP n" stands in when it
    // is missing or not a string. In a refusal a string explanation comes first, then the
    // category: the explanation 1 is no string, so "cyber" is shown. The refusals with empty text
    // are not "unreadable", which shows that the stop reason is looked at before the content.
    const struct {
        const char *name;
        int status;
        QByteArray body;
        ClaudeError error;
    } cases[] = {
        {"not JSON", 200, "Internal", {Kind::unreadable, {}}},
        {"a JSON list", 200, "[1,2]", {Kind::unreadable, {}}},
        {"no content", 200, "{}", {Kind::unreadable, {}}},
        {"content not JSON", 200, reply(u"The answer is yes."_s), {Kind::unreadable, {}}},
        {"empty content", 200, reply(u""_s), {Kind::unreadable, {}}},
        {"no sentences", 200, reply(u"{\"answer\":[]}"_s), {Kind::unreadable, {}}},
        {"sentences not a list", 200, reply(u"{\"sentences\":{}}"_s), {Kind::unreadable, {}}},
        {"a sentence not an object", 200, reply(u"{\"sentences\":[{\"text\":\"a\"},1]}"_s), {Kind::unreadable, {}}},
        {"content as a list of lists", 200, R"({"content":[[{"type":"text","text":"{\"sentences\":[]}"}]]})",
         {Kind::unreadable, {}}},
        {"content with a non-object", 200,
         R"({"content":[{"type":"text","text":"{\"sentences\":[]}"},"x"]})", {Kind::unreadable, {}}},
        {"502 HTML", 502, html, {Kind::overloaded, {}}},
        {"500", 500, errorObject, {Kind::overloaded, {}}},
        {"529", 529, {}, {Kind::overloaded, {}}},
        {"404 HTML", 404, html, {Kind::rejected, u"HTTP 404"_s}},
        {"400 with a message", 400, errorObject, {Kind::rejected, u"max_tokens: too large"_s}},
        {"400 message not a string", 400, R"({"error":{"message":5}})", {Kind::rejected, u"HTTP 400"_s}},
        {"400 error not an object", 400, R"({"error":"bad"})", {Kind::rejected, u"HTTP 400"_s}},
        {"400 list", 400, R"([{"error":{"message":"x"}}])", {Kind::rejected, u"HTTP 400"_s}},
        {"401", 401, errorObject, {Kind::badKey, {}}},
        {"403", 403, html, {Kind::badKey, {}}},
        {"429", 429, errorObject, {Kind::rateLimited, {}}},
        {"302", 302, {}, {Kind::rejected, u"HTTP 302"_s}},
        {"no response", 0, {}, {Kind::rejected, u"HTTP 0"_s}},
        {"199", 199, reply(oneSentence), {Kind::rejected, u"HTTP 199"_s}},
        {"refusal", 200, reply(oneSentence, {{u"stop_reason"_s, u"refusal"_s}}), {Kind::refused, u""_s}},
        {"refusal explained", 200,
         reply(u""_s, {{u"stop_reason"_s, u"refusal"_s},
                       {u"stop_details"_s, QJsonObject{{u"explanation"_s, u"Not this."_s}, {u"category"_s, u"c"_s}}}}),
         {Kind::refused, u"Not this."_s}},
        {"refusal category", 200,
         reply(u""_s, {{u"stop_reason"_s, u"refusal"_s},
                       {u"stop_details"_s, QJsonObject{{u"explanation"_s, 1}, {u"category"_s, u"cyber"_s}}}}),
         {Kind::refused, u"cyber"_s}},
        {"length stop wins over content", 200, reply(oneSentence, {{u"stop_reason"_s, u"max_tokens"_s}}),
         {Kind::truncated, {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An answer that parses gives an empty optional, which equals none of the expected errors.
        EXPECT_EQ(failureOf(c.status, c.body), c.error);
    }
    // The detail is kept apart from the wording: the error holds "HTTP 404" and message() puts the
    // sentence around it.
    EXPECT_EQ(failureOf(404, html)->message(), u"The API rejected the request: HTTP 404"_s);
    EXPECT_EQ(failureOf(200, reply(oneSentence, {{u"stop_reason"_s, u"refusal"_s}}))->message(),
              u"Claude declined to answer this."_s);
}

TEST(AnswerParser, SuccessfulReplies)
{
    // Other stop reasons, or none, or one that is not a string, go on to the content.
    for (const QJsonValue &stop : {QJsonValue(u"end_turn"_s), QJsonValue(u"stop_sequence"_s), QJsonValue(5), QJsonValue()}) {
        const ClaudeAnswer answer = AnswerParser::parse(200, reply(oneSentence, {{u"stop_reason"_s, stop}}), request);
        // Guards the index in the next line.
        ASSERT_EQ(answer.sentences.size(), 1);
        EXPECT_EQ(answer.sentences[0],
                  (CitedSentence{0, u""_s, u"Forty took part."_s, 3, u"forty adult volunteers"_s, {CheckKind::verified}}));
    }
    // 299 is the last status that counts as success. A list without sentences is a valid, empty
    // answer, while a missing list is an error.
    EXPECT_TRUE(AnswerParser::parse(299, reply(u"{\"sentences\":[]}"_s), request).sentences.isEmpty());
}

TEST(AnswerParser, TextBlocksAreJoinedAndOtherBlocksIgnored)
{
    // The inner JSON is cut in the middle of a word, "Two pag" and "es.", so the blocks must be
    // joined without a separator and before anything is parsed. The thinking block has a text as
    // well, which would spoil the JSON if it were joined in. A text block without text adds
    // nothing.
    const QByteArray body = R"json({"content":[
        {"type":"text","text":"{\"sentences\":[{\"text\":\"Two pag"},
        {"type":"thinking","text":"garbage"},
        {"type":"text"},
        {"type":"text","text":"es.\",\"page\":2,\"quote\":\"two pages of evidence\"}]}"}]})json";
    const ClaudeAnswer answer = AnswerParser::parse(200, body, request);
    ASSERT_EQ(answer.sentences.size(), 1);
    EXPECT_EQ(answer.sentences[0].text, u"Two pages."_s);
    EXPECT_EQ(answer.sentences[0].check.kind, CheckKind::verified);
}

TEST(AnswerParser, BlankSentencesAreSkippedAndIdsStayConsecutive)
{
    // Label, text and quote are trimmed. The second sentence is blank after that, and the third
    // has a number for its text; both are skipped without failing the answer. An entry that is no
    // object at all makes the whole answer unreadable instead.
    const ClaudeAnswer answer = AnswerParser::parse(200, reply(uR"({"sentences":[
        {"label":" Verdict \n","text":"  First. ","page":2,"quote":" Two pages of evidence "},
        {"label":"x","text":" \n ","page":2,"quote":"Two pages of evidence"},
        {"text":42,"page":2},
        {"text":"Third."}
    ]})"_s), request);
    // The fourth entry gets id 1, not 3: ids count the sentences that are kept. Without a page it
    // is uncited, and its missing label and quote are empty.
    const QList<CitedSentence> expected{
        {0, u"Verdict"_s, u"First."_s, 2, u"Two pages of evidence"_s, {CheckKind::verified}},
        {1, u""_s, u"Third."_s, std::nullopt, u""_s, {CheckKind::uncited}},
    };
    EXPECT_EQ(answer.sentences, expected);
    // One sentence without a page is enough.
    EXPECT_FALSE(answer.everySentenceHasPage());
}

TEST(AnswerParser, CitedPages)
{
    // Qt reads every JSON number as a double.
    const struct {
        QString page;
        std::optional<qint64> shown;
        CheckKind check;
    } cases[] = {
        {u"2"_s, 2, CheckKind::verified},
        {u"2.9"_s, 2, CheckKind::verified},        // truncated toward zero
        {u"3.0"_s, 2, CheckKind::moved},          // the quote is on page 2
        {u"\"2\""_s, std::nullopt, CheckKind::uncited}, // a string cites page 0
        {u"true"_s, std::nullopt, CheckKind::uncited},
        {u"null"_s, std::nullopt, CheckKind::uncited},
        {u"0"_s, std::nullopt, CheckKind::uncited},
        {u"-2.9"_s, std::nullopt, CheckKind::uncited},
        {u"1e300"_s, std::nullopt, CheckKind::uncited},  // outside the 64-bit range: page 0
        {u"-1e300"_s, std::nullopt, CheckKind::uncited},
        {u"9223372036854775807"_s, std::nullopt, CheckKind::uncited},
        {u"9223372036854775808"_s, std::nullopt, CheckKind::uncited},
        {u"-9223372036854775809"_s, std::nullopt, CheckKind::uncited},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        // The page is pasted into the JSON as it stands, so it can be a string, a word or a number
        // too large for 64 bits. The quote is the same each time and is found on page 2, so only
        // the page value decides: 3.0 reads as 3, the quote is not there, and the answer shows 2
        // as moved. As a double, 9223372036854775807 rounds up to 2 to the power of 63, one past
        // the largest 64-bit integer.
        const ClaudeAnswer answer = AnswerParser::parse(
            200, reply(u"{\"sentences\":[{\"text\":\"T\",\"quote\":\"two pages of evidence\",\"page\":"_s + c.page + u"}]}"_s),
            request);
        ASSERT_EQ(answer.sentences.size(), 1);
        EXPECT_EQ(answer.sentences[0].page, c.shown);
        EXPECT_EQ(answer.sentences[0].check.kind, c.check);
    }
}

TEST(AnswerParser, SentenceObjectsFromTheStream)
{
    // The stream reader hands over objects it built itself, so a page may be any double.
    for (const double page : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300}) {
        // Built directly, because JSON text has no way to write infinity or NaN.
        const QJsonObject object{{u"text"_s, u"T"_s}, {u"page"_s, page}, {u"quote"_s, u"two pages of evidence"_s}};
        const std::optional<CitedSentence> sentence = AnswerParser::sentence(object, 7, request);
        ASSERT_TRUE(sentence) << page;
        // The caller chooses the id, and it comes back unchanged.
        EXPECT_EQ(sentence->id, 7);
        // Converting such a double to an integer is undefined in C++, so the range has to be
        // tested before the conversion. The quote would match page 2, but without a usable page
        // the sentence stays uncited.
        EXPECT_EQ(sentence->page, std::nullopt) << page;
        EXPECT_EQ(sentence->check.kind, CheckKind::uncited) << page;
    }
    // Cited as page 2, but the words stand on page 3. The sentence then shows 3, and the check
    // remembers the 2 it was moved from.
    const QJsonObject moved{{u"text"_s, u"T"_s}, {u"page"_s, 2}, {u"quote"_s, u"comprised forty adult"_s}};
    EXPECT_EQ(AnswerParser::sentence(moved, 0, request),
              (CitedSentence{0, u""_s, u"T"_s, 3, u"comprised forty adult"_s, CitedSentence::Check::movedFrom(2)}));
    // Without a text there is no sentence, even if a quote is given.
    EXPECT_EQ(AnswerParser::sentence(QJsonObject{{u"quote"_s, u"x"_s}}, 0, request), std::nullopt);
}

TEST(AnswerParser, UsageModelAndCost)
{
    // Large enough for the long prompt rate of the request's model.
    const QJsonObject usage{{u"input_tokens"_s, 200'000}, {u"output_tokens"_s, 1000}};
    // Prices are per million tokens. The dated name is priced like the plain one: (400,000 +
    // 10,000) / 1e6 = 0.41. For the request's model the long prompt gives (100,000 + 2,500) / 1e6
    // = 0.1025, with output at 2.5; without input tokens output is at 0.5. An unknown model keeps
    // its counts but has no cost. Without a usage object the cost is unknown, whereas a usage
    // object with unusable counts gives zeros and a cost of 0.0.
    const struct {
        const char *name;
        QJsonObject extra;
        QString model;
        qint64 in, out;
        std::optional<double> cost;
    } cases[] = {
        {"no usage", {{u"model"_s, u"claude-sonnet-5-5"_s}}, u"claude-sonnet-5-5"_s, 0, 0, std::nullopt},
        {"usage not an object", {{u"usage"_s, 5}}, u"claude-haiku-5-5"_s, 0, 0, std::nullopt},
        {"dated sonnet", {{u"model"_s, u"claude-sonnet-5-5-20270101"_s}, {u"usage"_s, usage}},
         u"claude-sonnet-5-5-20270101"_s, 200'000, 1000, (200'000 * 2.0 + 1000 * 10.0) / 1e6},
        {"unknown model", {{u"model"_s, u"claude-other"_s}, {u"usage"_s, usage}}, u"claude-other"_s, 200'000, 1000,
         std::nullopt},
        {"the request's model, long prompt", {{u"usage"_s, usage}}, u"claude-haiku-5-5"_s, 200'000, 1000,
         (200'000 * 0.5 + 1000 * 2.5) / 1e6},
        {"counts of another type", {{u"usage"_s, QJsonObject{{u"input_tokens"_s, u"12"_s}, {u"output_tokens"_s, 1.5}}}},
         u"claude-haiku-5-5"_s, 0, 0, 0.0},
        {"model not a string", {{u"model"_s, 3}, {u"usage"_s, QJsonObject{{u"output_tokens"_s, 10}}}},
         u"claude-haiku-5-5"_s, 0, 10, 10 * 0.5 / 1e6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ClaudeAnswer answer = AnswerParser::parse(200, reply(oneSentence, c.extra), request);
        EXPECT_EQ(answer.model, c.model);
        EXPECT_EQ(answer.inputTokens, c.in);
        EXPECT_EQ(answer.outputTokens, c.out);
        // Both must have a cost or neither, which makes the dereference below valid and keeps
        // "unknown" apart from 0.0.
        ASSERT_EQ(answer.cost.has_value(), c.cost.has_value());
        if (c.cost) {
            // Allows for the last bits of rounding, as the products may be summed in another
            // order.
            EXPECT_DOUBLE_EQ(*answer.cost, *c.cost);
        }
    }
}

TEST(ClaudeAnswer, EverySentenceHasPage)
{
    const CitedSentence verified{0, {}, u"a"_s, 2, {}, {CheckKind::verified}};
    // Has a page although its quote could not be checked, and that is enough for
    // everySentenceHasPage().
    const CitedSentence shortQuote{1, {}, u"b"_s, 3, {}, {CheckKind::quoteTooShort}};
    const CitedSentence uncited{2, {}, u"c"_s, std::nullopt, {}, {CheckKind::uncited}};
    // An answer with no sentences does not count as fully cited, though "every" would hold for an
    // empty list.
    EXPECT_FALSE(ClaudeAnswer{}.everySentenceHasPage());
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_TRUE((ClaudeAnswer{{verified, shortQuote}}).everySentenceHasPage());
    EXPECT_FALSE((ClaudeAnswer{{verified, uncited}}).everySentenceHasPage());

    // isCited() is stricter than having a page. Each sentence below has page 1, so only the check
    // decides: the quote must have been found, on the cited page or on another one.
    const struct {
        CitedSentence::Check check;
        bool cited;
    } checks[] = {
        {CitedSentence::Check::movedFrom(4), true},
        {{CheckKind::verified}, true},
        {{CheckKind::quoteNotFound}, false},
        {{CheckKind::quoteTooShort}, false},
        {{CheckKind::uncited}, false},
    };
    for (const auto &c : checks)
        EXPECT_EQ((CitedSentence{0, {}, u"a"_s, 1, {}, c.check}).isCited(), c.cited);
}

TEST(ClaudeError, Messages)
{
    // The wording is fixed here word for word, since it is what the user reads. Details follow a
    // colon and end without a full stop; a refusal without details closes with a full stop
    // instead. Several kinds, such as off, noConsent and noKey, appear in none of the parsing
    // cases above, so this table is where their texts are checked.
    const struct {
        ClaudeError error;
        QString message;
    } cases[] = {
        {{Kind::refused, {}}, u"Claude declined to answer this."_s},
        {{Kind::refused, u"why"_s}, u"Claude declined to answer this: why"_s},
        {{Kind::rejected, u"HTTP 404"_s}, u"The API rejected the request: HTTP 404"_s},
        {{Kind::network, u"timed out"_s}, u"Could not reach the API: timed out"_s},
        {{Kind::off, {}}, u"Claude is off. Turn it on in the panel to ask."_s},
        {{Kind::noConsent, {}}, u"Nothing is sent until you agree to what leaves this computer."_s},
        {{Kind::noKey, {}}, u"Add your Anthropic API key first."_s},
        {{Kind::nothingToSend, {}}, u"These pages have no text to send. Recognize the text first."_s},
        {{Kind::badKey, {}}, u"The API key was not accepted. Check it in the panel's settings."_s},
        {{Kind::rateLimited, {}}, u"The API is rate limiting this key. Try again in a minute."_s},
        {{Kind::overloaded, {}}, u"The API is busy. Try again in a moment."_s},
        {{Kind::truncated, {}},
         u"The answer was cut off at the length limit. Ask about fewer pages or a narrower question."_s},
        {{Kind::unreadable, {}}, u"The answer came back in a form Lorewick could not read."_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.error.message(), c.message);
}

} // namespace
