#pragma once
// A streamed reply of the Messages API read as it arrives: sentences as soon as they are
// complete, running counts, and at the end the same answer a whole reply gives.

#include <TavixClaude/ClaudeAnswer.h>
#include <TavixClaude/ClaudeRequest.h>
#include <TavixClaude/SentenceScanner.h>

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <map>
#include <optional>

struct ClaudeStreamProgress {
    std::optional<qint64> inputTokens; // as last reported; none until the service says
    qint64 outputTokens = 0;
    qint64 deltaBytes = 0; // UTF-8 bytes of every text, thinking and partial-JSON delta so far
    bool operator==(const ClaudeStreamProgress &) const = default;
};

class ClaudeStreamReader {
public:
    // A line longer than this without a line feed ends the reply as a network failure, so a
    // broken server cannot make the reader hold an unbounded buffer.
    static constexpr qsizetype maximumLine = 8 << 20;

    explicit ClaudeStreamReader(ClaudeRequest request);

    // Takes any chunk (lines and UTF-8 characters may be split anywhere); returns the sentences
    // it completes. Throws ClaudeError on an error event.
    QList<CitedSentence> feed(const QByteArray &chunk);

    // Once, when the byte stream has ended. Throws ClaudeError.
    ClaudeAnswer finish();

    const ClaudeStreamProgress &progress() const { return progress_; }

private:
    struct Block {
        QString type;
        QString text;
    };

    QList<CitedSentence> dispatch();
    QList<CitedSentence> textDelta(const QJsonObject &event, const QJsonObject &delta);

    ClaudeRequest request_;
    QByteArray line_;
    QStringList data_;
    QJsonObject message_;
    std::map<qint64, Block> blocks_;
    SentenceScanner scanner_;
    qint64 handed_ = 0;
    bool stopped_ = false;
    ClaudeStreamProgress progress_;
};
