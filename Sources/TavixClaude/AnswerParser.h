#pragma once
// A reply of the Messages API read back as a checked answer, or as the error the panel shows.

#include <TavixClaude/ClaudeAnswer.h>
#include <TavixClaude/ClaudeError.h>
#include <TavixClaude/ClaudeRequest.h>

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace AnswerParser {

// The answer to `request` in an HTTP reply; throws ClaudeError for any other reply.
ClaudeAnswer parse(int status, const QByteArray &body, const ClaudeRequest &request);

// One sentence object of the answer, its quote checked against the request's pages; none when
// its text is blank.
std::optional<CitedSentence> sentence(const QJsonObject &object, qint64 id, const ClaudeRequest &request);

} // namespace AnswerParser
