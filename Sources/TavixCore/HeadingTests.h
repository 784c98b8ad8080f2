#pragma once
// Text tests that tell headings, chapter labels, dates under a title and run-in heads by their text.

#include <Foundation/Regex.h>

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace Layout {

// Section names that need no number to be headings ("abstract", "references", …), lower case.
const QSet<QString> &knownHeadings();
// "january" … "december".
const QStringList &months();

// Pattern texts: the start of a chapter, appendix or part label ("Chapter 3", "Part Two"), and a
// part label that ends there or is followed by "." or ":".
const QString &chapterLabel();
const QString &partLabel();
const Regex &partLabelPattern();

// A whole label with at most a final full stop: "Chapter 3", "Appendix B.", "Part Two".
bool isChapterLabel(const QString &text);
// The same set in capitals: "CHAPTER IV", "PART THREE.".
bool isCapitalLabel(const QString &text);
// The number of a label that is only a number: "12", "C", "Nineteen" → "19".
std::optional<QString> bareNumber(const QString &text);
// A line of body text that could be a heading rather than a sentence or a formula.
bool isHeadingShaped(QStringView text);
// The same for a line that may start with a dotted section number: "4.2 Data Sets".
bool isHeadLine(QStringView text);
// A short line with a month and a year 19xx or 20xx.
bool isDate(QStringView text);
// The section number a heading carries: "2.3 Results" → "2.3", "Chapter Four: Data" → "4".
std::optional<QString> headingNumber(const QString &text);

// A numbered head run into its paragraph: "1) Motivation: We begin …". `cut` is the UTF-16 offset
// at which the paragraph's own text begins.
struct RunInHead {
    QString text;
    qint64 number = 0;
    qsizetype cut = 0;
    friend bool operator==(const RunInHead &, const RunInHead &) = default;
};
std::optional<RunInHead> runInHead(const QString &text);

// A numbered subsection head run into its paragraph: "2.1. Setting. Let X be …".
struct AmsRunInHead {
    QString text;
    qint64 section = 0;
    qint64 number = 0;
    qsizetype cut = 0;
    friend bool operator==(const AmsRunInHead &, const AmsRunInHead &) = default;
};
std::optional<AmsRunInHead> amsRunInHead(const QString &text);

} // namespace Layout
