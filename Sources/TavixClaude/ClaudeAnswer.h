#pragma once
// One checked answer sentence, and one whole answer.

#include <QList>
#include <QString>
#include <optional>

struct CitedSentence {
    // The outcome of the quote check.
    struct Check {
        enum class Kind {
            moved,         // found on exactly one other sent page; `from` is the page cited
            verified,      // on the cited page, or running from it onto the next
            quoteNotFound, // on no sent page, or on several others
            quoteTooShort, // under QuoteCheck::minimumLength letters and digits: not looked for
            uncited,       // the cited page was not sent
        };
        Kind kind = Kind::uncited;
        qint64 from = 0;
        bool operator==(const Check &) const = default;

        static Check movedFrom(qint64 page) { return {Kind::moved, page}; }
    };

    qint64 id = 0;     // position among the accepted sentences of one answer, from 0
    QString label;     // trimmed, may be empty
    QString text;      // trimmed, never empty
    std::optional<qint64> page; // where the panel shows and opens it; none when uncited
    QString quote;     // trimmed, may be empty
    Check check;
    bool operator==(const CitedSentence &) const = default;

    bool isCited() const { return check.kind == Check::Kind::verified || check.kind == Check::Kind::moved; }
};

struct ClaudeAnswer {
    QList<CitedSentence> sentences;
    QString model; // as the reply reports it, else the request's
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    std::optional<double> cost; // none without usage or for an unknown model
    bool operator==(const ClaudeAnswer &) const = default;

    bool everySentenceHasPage() const
    {
        if (sentences.isEmpty())
            return false;
        for (const CitedSentence &s : sentences)
            if (!s.page)
                return false;
        return true;
    }
};
