#pragma once
// Whether a quote in an answer is really on the page it cites, among the pages that were sent.

#include <TavixClaude/ClaudeAnswer.h>
#include <TavixClaude/PageMarkers.h>

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace QuoteCheck {

// Letters and digits a quote needs before it is looked for.
constexpr int minimumLength = 8;

struct Result {
    std::optional<qint64> page;
    CitedSentence::Check check;
    bool operator==(const Result &) const = default;
};

// `page` is the cited page number, 0 when the sentence gave none.
Result check(QStringView quote, qint64 page, const QList<PageText> &pages);

// NFKC, lower case, one kind of quote and dash, no white space, zero-widths or soft hyphens, and
// no hyphen between two letters: the form in which quotes and pages are compared.
QString normalise(QStringView text);

} // namespace QuoteCheck
