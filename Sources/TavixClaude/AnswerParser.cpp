/*
 * Reads an HTTP reply in two layers: the outer JSON message, and a second JSON document carried as
 * text inside its content blocks. parse first settles the status and the stop reason, then unpacks
 * the inner list and passes each element to sentence, which has the quote checked against the
 * pages of the request. Token counts, model and cost are added last. Anything that cannot become
 * an answer leaves as a thrown ClaudeError.
 */
#include <TavixClaude/AnswerParser.h>

#include <TavixClaude/QuoteCheck.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace AnswerParser {
namespace {

// Trims white space and line ends; a member that is not a string reads as empty.
QString trimmedString(const QJsonObject &object, QStringView key)
{
    return object.value(key).toString().trimmed();
}

// Qt reads every JSON number as a double. A fractional page is truncated toward zero; one that
// no 64-bit integer holds cites page 0, never an undefined conversion.
qint64 citedPage(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    // The smallest integer marks a value that toInteger could not take as a whole number: 12.7
    // falls through to the double path and becomes 12. A genuine -2^63 falls through too, and
    // converts exactly there.
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    if (const qint64 whole = value.toInteger(none); whole != none)
        return whole;
    const double page = std::trunc(value.toDouble());
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The upper bound is exclusive because 2^63 itself does not fit in 64 signed bits, while -2^63
    // does.
    return std::isfinite(page) && page >= -limit && page < limit ? qint64(page) : 0;
}

// The message at error.message, or the bare status when the body is not JSON or has no such
// string, such as "HTTP 404".
QString errorText(int status, const QJsonDocument &json)
{
    const QJsonValue message = json.object().value(u"error").toObject().value(u"message");
    return message.isString() ? message.toString() : QStringLiteral("HTTP %1").arg(status);
}

// Maps a status outside 200 to 299 to an error kind. The kind decides more than the wording:
// ClaudeClient::whileBusy retries only overloaded, so a 503 is tried again and a 429 is not.
// Statuses not singled out here, redirects included, become rejected.
ClaudeError failure(int status, const QJsonDocument &json)
{
    using Kind = ClaudeError::Kind;
    if (status == 401 || status == 403)
        return {Kind::badKey, {}};
    if (status == 429)
        return {Kind::rateLimited, {}};
    if (status >= 500)
        return {Kind::overloaded, {}};
    return {Kind::rejected, errorText(status, json)};
}

QString refusal(const QJsonObject &reply)
{
    const QJsonObject details = reply.value(u"stop_details").toObject();
    // The explanation wins over the category; with neither a string, the reason stays empty.
    for (QStringView key : {u"explanation", u"category"})
        if (const QJsonValue value = details.value(key); value.isString())
            return value.toString();
    return {};
}

// The text blocks of "content", concatenated; a list holding anything but objects has no blocks.
QString contentText(const QJsonObject &reply)
{
    // A missing content list reads as an empty array and gives empty text, which parse then
    // reports as unreadable.
    const QJsonArray blocks = reply.value(u"content").toArray();
    if (!std::all_of(blocks.begin(), blocks.end(), [](const QJsonValue &block) { return block.isObject(); }))
        return {};
    QString text;
    for (const QJsonValue &block : blocks)
        if (block.toObject().value(u"type") == QStringLiteral("text"))
            text += block.toObject().value(u"text").toString();
    return text;
}

} // namespace

std::optional<CitedSentence> sentence(const QJsonObject &object, qint64 id, const ClaudeRequest &request)
{
    const QString text = trimmedString(object, u"text");
    if (text.isEmpty())
        return std::nullopt;
    const QString quote = trimmedString(object, u"quote");
    // The check may settle on another page than the one cited, so the sentence takes its page from
    // the result and not from the object.
    const QuoteCheck::Result checked = QuoteCheck::check(quote, citedPage(object.value(u"page")), request.pages);
    return CitedSentence{id, trimmedString(object, u"label"), text, checked.page, quote, checked.check};
}

ClaudeAnswer parse(int status, const QByteArray &body, const ClaudeRequest &request)
{
    using Kind = ClaudeError::Kind;
    // Parsed before the status is looked at, because failure takes the API's message from the same
    // body.
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (status < 200 || status > 299)
        throw failure(status, json);
    if (!json.isObject())
        throw ClaudeError{Kind::unreadable, {}};
    const QJsonObject reply = json.object();

    // The stop reason comes before the content, since a refused or cut-off reply need not hold
    // complete inner JSON and would otherwise be reported as unreadable.
    const QJsonValue stop = reply.value(u"stop_reason");
    if (stop == QStringLiteral("refusal"))
        throw ClaudeError{Kind::refused, refusal(reply)};
    if (stop == QStringLiteral("max_tokens"))
        throw ClaudeError{Kind::truncated, {}};

    const QJsonDocument content = QJsonDocument::fromJson(contentText(reply).toUtf8());
    // object() on a document that is not an object gives an empty one, so this lookup may precede
    // the test.
    const QJsonValue sentences = content.object().value(u"sentences");
    if (!content.isObject() || !sentences.isArray())
        throw ClaudeError{Kind::unreadable, {}};

    const QJsonArray elements = sentences.toArray();
    // One element that is not an object rejects the whole answer, whereas an object with blank
    // text is merely skipped below.
    if (!std::all_of(elements.begin(), elements.end(), [](const QJsonValue &element) { return element.isObject(); }))
        throw ClaudeError{Kind::unreadable, {}};

    ClaudeAnswer answer;
    // The id is the count accepted so far, so skipped elements leave no gap: with the second of
    // three blank, the others get 0 and 1.
    for (const QJsonValue &element : elements)
        if (auto accepted = sentence(element.toObject(), answer.sentences.size(), request))
            answer.sentences.append(*accepted);

    // Without a usage object the counts stay 0 and the cost stays none, so a missing figure is not
    // shown as free.
    const QJsonValue usage = reply.value(u"usage");
    if (usage.isObject()) {
        answer.inputTokens = usage.toObject().value(u"input_tokens").toInteger(0);
        answer.outputTokens = usage.toObject().value(u"output_tokens").toInteger(0);
    }
    const QJsonValue model = reply.value(u"model");
    answer.model = model.isString() ? model.toString() : request.model.id();
    // Matching by prefix lets a reported model name that extends an offered id still find its
    // price. The first match in allCases order wins; an unknown model leaves the cost unset.
    if (usage.isObject())
        for (ClaudeModel offered : ClaudeModel::allCases())
            if (answer.model.startsWith(offered.id())) {
                answer.cost = offered.cost(answer.inputTokens, answer.outputTokens);
                break;
            }
    return answer;
}

} // namespace AnswerParser
