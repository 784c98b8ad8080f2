#pragma once
// One question put to the model: the fixed system prompt, the assembled user message and the
// pages sent, written as the JSON body of a Messages API call.

#include <TavixClaude/ClaudeModel.h>
#include <TavixClaude/CostEstimate.h>
#include <TavixClaude/PageMarkers.h>
#include <TavixClaude/SmartTask.h>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct ClaudeRequest {
    ClaudeModel model = ClaudeModel::haiku;
    QString system;
    QString user;
    qint64 maxTokens = 0;
    QList<PageText> pages; // the given pages that hold text, in the given order, untrimmed
    QString adds;          // "", or ", with your selection and highlights" (those present)
    bool operator==(const ClaudeRequest &) const = default;

    static constexpr qint64 defaultMaxTokens = 8000;
    static const QString &systemPrompt();
    // The answer's JSON schema, built once per process.
    static const QJsonObject &schema();

    ClaudeRequest(ClaudeModel model, const QString &question, const QList<PageText> &pages,
                  const std::optional<SmartTask> &task, const std::optional<QString> &selection,
                  const QList<Highlight> &highlights, const QList<PageText> &earlier, qint64 maxTokens);

    // Compact UTF-8 with the members of every object in ascending order; "stream" only when set.
    QByteArray body(bool stream) const;
    CostEstimate estimate() const;
};
