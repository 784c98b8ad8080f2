#pragma once
// ICU regular expressions, compiled once and searched from any number of threads at once.
// Results are UTF-16 ranges into the searched QString.

#include <Foundation/Text.h>

#include <QString>
#include <memory>
#include <optional>

class Regex {
public:
    enum Option : unsigned {
        None = 0,
        CaseInsensitive = 1u << 0,
        Multiline = 1u << 1,      // ^ and $ match at line boundaries
        DotAll = 1u << 2,         // . matches line breaks
        Comments = 1u << 3,       // white space and #comments in the pattern are ignored
    };

    struct Match {
        // groups[0] is the whole match; an unmatched group has start -1.
        QList<Text::Range> groups;
        Text::Range range() const { return groups.value(0); }
        QString captured(const QString &subject, int group = 0) const;
    };

    // An invalid pattern is a programming error: it aborts with the pattern in the message.
    explicit Regex(const QString &pattern, unsigned options = None);
    ~Regex();
    Regex(Regex &&) noexcept;
    Regex &operator=(Regex &&) noexcept;

    // Whether the pattern compiles.
    static bool isValid(const QString &pattern, unsigned options = None);

    std::optional<Match> firstMatch(const QString &subject, qsizetype from = 0) const;
    QList<Match> allMatches(const QString &subject) const;
    bool contains(const QString &subject) const;
    // The whole subject matches.
    bool matches(const QString &subject) const;
    // ICU replacement syntax ($1 for groups).
    QString replaceAll(const QString &subject, const QString &replacement) const;

    const QString &pattern() const { return m_pattern; }

private:
    QString m_pattern;
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};
