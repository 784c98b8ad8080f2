#pragma once
// The estimate shown before anything is sent, and the assistant's one way of writing money.

#include <TavixClaude/ClaudeModel.h>

#include <QString>
#include <QStringView>

struct CostEstimate {
    ClaudeModel model;
    qint64 inputTokens = 0;
    qint64 maxOutputTokens = 0;
    bool operator==(const CostEstimate &) const = default;

    static constexpr double bytesPerToken = 3.0;

    double inputCost() const;
    // The cost when the answer uses its whole output limit.
    double ceiling() const;
    bool longPrompt() const;
    // "about 12,345 tokens in, up to $0.10 with Sonnet 5.5", grouped as en_US whatever the locale.
    QString line() const;

    // UTF-8 bytes / bytesPerToken, rounded up: a size estimate, not a tokenizer.
    static qint64 tokens(QStringView text);
    // At least two significant digits of a small amount, at most 8 decimals; "$0" for none.
    static QString dollars(double amount);
};
