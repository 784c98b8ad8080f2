#pragma once
// Finds a book sentence again on its PDF page, although ligatures, hyphens, line breaks, running
// heads, punctuation and case differ.

#include <TavixCore/KeyedText.h>

#include <Foundation/Text.h>

#include <QString>
#include <optional>

struct PageMatch {
    // Sentences whose key is shorter than this are never matched.
    static constexpr qsizetype shortest = 12;

    Text::Range onPage;                 // UTF-16 range of the page text
    std::optional<Text::Range> onNext;  // of the following page's text, when the sentence runs on

    // Where `sentence` lies on `page` (and perhaps `next`), looking first past the UTF-16 offset
    // `after` of the page text when it is above 0.
    static std::optional<PageMatch> find(const QString &sentence, const KeyedText &page, const KeyedText *next,
                                         qsizetype after);

    friend bool operator==(const PageMatch &, const PageMatch &) = default;
};
