#pragma once
// The three models the assistant offers, their identifiers, names and prices.

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

struct ClaudeModel {
    enum Case : quint8 { haiku, sonnet, opus };
    Case value;

    constexpr ClaudeModel(Case c) : value(c) {}
    bool operator==(const ClaudeModel &) const = default;

    // Menu order, which is also the order in which a reply's model identifier is matched.
    static QList<ClaudeModel> allCases();
    // Exact identifier; nothing for any other string.
    static std::optional<ClaudeModel> fromId(QStringView id);

    QString id() const;   // sent as the request's "model"
    QString name() const; // shown

    // US dollars per million tokens.
    struct Rates {
        double input = 0;
        double output = 0;
        bool operator==(const Rates &) const = default;
    };
    // Above the long-prompt threshold both rates change, output included.
    Rates rates(qint64 inputTokens) const;
    double cost(qint64 inputTokens, qint64 outputTokens) const;
    std::optional<qint64> longPromptThreshold() const;
};

inline size_t qHash(ClaudeModel model, size_t seed = 0) { return qHash(model.id(), seed); }
