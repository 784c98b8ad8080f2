#pragma once
// Finds the words of a search hit, or of a quoted passage, in a page's text as the PDF engine
// gives it: across hyphens and soft hyphens at line ends, line breaks and runs of white space,
// ignoring case and diacritics. Ranges are UTF-16 ranges of the given text and cover whole
// characters of it.

#include <Foundation/Text.h>

#include <QString>
#include <optional>

namespace HitLocator {

// The first place where the page text holds the text as it stands, case, diacritics and character
// width ignored.
std::optional<Text::Range> literal(const QString &text, const QString &pageText);

// The first place where the page text holds the phrase's words (possibly inside longer words).
std::optional<Text::Range> phrase(const QString &phrase, const QString &pageText);

// The longest opening part of the phrase (at least one word, fewer than all) with which the page
// text ends, starting at a word start: the part of a phrase that runs on to the next page.
std::optional<Text::Range> tail(const QString &phrase, const QString &pageText);

// The first match of an ICU pattern, ignoring case and diacritics (both sides folded).
std::optional<Text::Range> first(const QString &pattern, const QString &text);

} // namespace HitLocator
