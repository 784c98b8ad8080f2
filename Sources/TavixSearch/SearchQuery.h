#pragma once
// The query language of the search field: words, "quoted phrases" and -excluded terms, and the
// FTS5 match expression they make. User text reaches MATCH only as quoted terms, so no input
// can be an FTS5 syntax error.

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace SearchQuery {

struct Term {
    QString text;   // normalised; holds at least one letter, mark or number
    bool phrase = false;
    bool exclude = false;
    bool operator==(const Term &) const = default;
};

// The terms of the raw field text, in the order written.
QList<Term> terms(QStringView field);

// The FTS5 match expression of the raw field text; none when no term is positive.
std::optional<QString> fts(QStringView field);

// At least one code point is a letter, a mark or a number.
bool hasWordCharacter(QStringView text);

} // namespace SearchQuery
