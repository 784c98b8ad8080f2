/*
 * Decodes a server-sent event stream into cited sentences and a final answer. feed() cuts the
 * bytes into lines and collects their data, and a blank line makes dispatch() act on the event.
 * Text deltas take two paths: through the scanner, for sentences handed out at once, and into
 * `blocks_`, from which finish() rebuilds the whole reply for AnswerParser. Call feed() for the
 * chunks in order, then finish() once.
 */
#include <TavixClaude/ClaudeStreamReader.h>

#include <TavixClaude/AnswerParser.h>
#include <TavixClaude/ClaudeError.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace {

using Kind = ClaudeError::Kind;

std::optional<qint64> integer(const QJsonValue &value)
{
    // toInteger() returns this default for a number that is not whole or does not fit, so 2.5
    // counts as missing. The smallest qint64 itself is therefore read as missing too.
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    if (!value.isDouble())
        return std::nullopt;
    if (const qint64 whole = value.toInteger(none); whole != none)
        return whole;
    return std::nullopt;
}

// A count that is absent or not a whole number leaves the previous value standing.
void readUsage(const QJsonObject &usage, ClaudeStreamProgress &progress)
{
    if (const auto input = integer(usage.value(u"input_tokens")))
        progress.inputTokens = *input;
    if (const auto output = integer(usage.value(u"output_tokens")))
        progress.outputTokens = *output;
}

// Kinds that carry no text get an empty one; other error types pass on the service's message, or
// "stream error" when it has none.
ClaudeError errorEvent(const QJsonObject &event)
{
    const QJsonValue errorValue = event.value(u"error");
    if (!errorValue.isObject())
        return {Kind::rejected, QStringLiteral("stream error")};
    const QJsonObject error = errorValue.toObject();
    const QString type = error.value(u"type").toString();
    if (type == u"overloaded_error" || type == u"api_error")
        return {Kind::overloaded, {}};
    if (type == u"rate_limit_error")
        return {Kind::rateLimited, {}};
    if (type == u"authentication_error" || type == u"permission_error")
        return {Kind::badKey, {}};
    const QJsonValue message = error.value(u"message");
    return {Kind::rejected, message.isString() ? message.toString() : QStringLiteral("stream error")};
}

} // namespace

ClaudeStreamReader::ClaudeStreamReader(ClaudeRequest request) : request_(std::move(request)) {}

QList<CitedSentence> ClaudeStreamReader::feed(const QByteArray &chunk)
{
    // Bytes are kept undecoded until their line is complete, so a UTF-8 character split between
    // two chunks is whole when fromUtf8() sees it.
    line_.append(chunk);
    QList<CitedSentence> sentences;
    qsizetype start = 0;
    // Consumed lines leave `line_` in one go; a failing event leaves the lines after it unread.
    const auto keepUnread = [&] { line_.remove(0, start); };
    for (qsizetype end; (end = line_.indexOf('\n', start)) >= 0; start = end + 1) {
        // This view points into `line_`, which must not change until the loop is done; that is why
        // consumed lines are removed afterwards.
        QByteArrayView bytes(line_.constData() + start, end - start);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString text = QString::fromUtf8(bytes);
        if (text.isEmpty()) {
            try {
                sentences.append(dispatch());
            } catch (...) {
                // The loop's own step is skipped by the throw, so `start` is moved past the blank
                // line here. The failed event is then not read again.
                start = end + 1;
                keepUnread();
                throw;
            }
        } else if (text.startsWith(u"data:")) {
            // One space after the colon belongs to the format and is dropped; further spaces are
            // data. Lines with other fields, such as "event:", are ignored because the JSON
            // carries its own type.
            QStringView rest = QStringView(text).mid(5);
            if (rest.startsWith(u' '))
                rest = rest.mid(1);
            data_.append(rest.toString());
        }
    }
    keepUnread();
    // Complete lines are gone by now, so this measures only the unfinished tail.
    if (line_.size() > maximumLine)
        throw ClaudeError{Kind::network, QStringLiteral("The service sent a line that is too long.")};
    return sentences;
}

QList<CitedSentence> ClaudeStreamReader::dispatch()
{
    if (data_.isEmpty())
        return {};
    const QJsonDocument json = QJsonDocument::fromJson(data_.join(u'\n').toUtf8());
    // Cleared before anything can return or throw, so the next event starts empty even after a
    // failure.
    data_.clear();
    const QJsonObject event = json.object();
    const QJsonValue type = event.value(u"type");
    // An event that is not a JSON object or has no type is skipped without ending the stream.
    if (!json.isObject() || !type.isString())
        return {};
    const QString kind = type.toString();
    if (kind == u"message_start") {
        message_ = event.value(u"message").toObject();
        readUsage(message_.value(u"usage").toObject(), progress_);
    } else if (kind == u"content_block_start") {
        const auto index = integer(event.value(u"index"));
        const QJsonValue block = event.value(u"content_block");
        // The map is ordered by index, so finish() lists the blocks in that order however they
        // arrived.
        if (index && block.isObject())
            blocks_[*index] = {block.toObject().value(u"type").toString(),
                               block.toObject().value(u"text").toString()};
    } else if (kind == u"content_block_delta") {
        if (const QJsonValue delta = event.value(u"delta"); delta.isObject())
            return textDelta(event, delta.toObject());
    } else if (kind == u"message_delta") {
        const QJsonObject delta = event.value(u"delta").toObject();
        for (auto it = delta.begin(); it != delta.end(); ++it)
            message_.insert(it.key(), it.value());
        // Usage is merged member by member, so counts from message_start survive an update that
        // omits them: input 900, output 1 followed by output 250 gives 900 and 250.
        QJsonObject usage = message_.value(u"usage").toObject();
        const QJsonObject update = event.value(u"usage").toObject();
        for (auto it = update.begin(); it != update.end(); ++it)
            usage.insert(it.key(), it.value());
        message_.insert(u"usage", usage);
        readUsage(usage, progress_);
    } else if (kind == u"message_stop") {
        stopped_ = true;
    } else if (kind == u"error") {
        throw errorEvent(event);
    }
    return {};
}

QList<CitedSentence> ClaudeStreamReader::textDelta(const QJsonObject &event, const QJsonObject &delta)
{
    // Counted before the checks below, so thinking and partial JSON show as progress although they
    // yield no sentences.
    for (QStringView key : {u"text", u"thinking", u"partial_json"})
        if (const QJsonValue piece = delta.value(key); piece.isString())
            progress_.deltaBytes += piece.toString().toUtf8().size();
    const auto index = integer(event.value(u"index"));
    const QJsonValue text = delta.value(u"text");
    if (!index || delta.value(u"type").toString() != u"text_delta" || !text.isString())
        return {};
    const auto block = blocks_.find(*index);
    // Text for a block that was never started, or that started as another type, is ignored.
    if (block == blocks_.end() || block->second.type != u"text")
        return {};
    const QString piece = text.toString();
    block->second.text.append(piece);
    QList<CitedSentence> sentences;
    // The scanner keeps its place between deltas, so one piece may complete no object or several.
    // `handed_` grows only when an object gives a sentence, so it counts those already handed out.
    for (const QJsonObject &object : scanner_.feed(piece))
        if (auto sentence = AnswerParser::sentence(object, handed_, request_)) {
            sentences.append(std::move(*sentence));
            ++handed_;
        }
    return sentences;
}

ClaudeAnswer ClaudeStreamReader::finish()
{
    // A last line without a line feed is completed here, and dispatch() then handles an event with
    // no blank line after it. A stream ending right after the message_stop data still counts as
    // complete.
    if (!line_.isEmpty())
        feed(QByteArray("\n", 1));
    dispatch();
    if (!stopped_)
        throw ClaudeError{Kind::network, QStringLiteral("The connection closed before the answer was complete.")};
    QJsonArray content;
    for (const auto &[index, block] : blocks_)
        content.append(QJsonObject{{QStringLiteral("type"), block.type}, {QStringLiteral("text"), block.text}});
    // Replaces the content that came with message_start, and status 200 sends the rebuilt reply
    // through the parser as a successful one.
    message_.insert(u"content", content);
    return AnswerParser::parse(200, QJsonDocument(message_).toJson(QJsonDocument::Compact), request_);
}
