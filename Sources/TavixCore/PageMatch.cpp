/*
 * Looks a sentence up by its key: whole on the page, then split over the page and the next, then
 * by its two ends alone. Positions in the keys are turned back into UTF-16 ranges through starts
 * and ends.
 */
#include <TavixCore/PageMatch.h>

#include <algorithm>

namespace {

Text::Range span(const KeyedText &text, qsizetype first, qsizetype last)
{
    return {text.starts[first], text.ends[last] - text.starts[first]};
}

std::optional<PageMatch> search(const QList<char32_t> &key, const KeyedText &page, const KeyedText *next, qsizetype f)
{
    const qsizetype a = key.size();
    const char32_t *k = key.constData();
    if (const auto i = page.find(k, a, f))
        return PageMatch{span(page, *i, *i + a - 1), std::nullopt};

    if (next) {
        if (a < 17)
            return std::nullopt;
        // Tries the longest head first, down to 16 keys; the rest must begin within the first 400
        // keys of the next page.
        for (qsizetype p = a - 1; p >= 16; --p) {
            if (page.keys.size() - f < p)
                continue;
            const auto i = page.find(k, p, f);
            if (!i)
                continue;
            const auto j = next->find(k + p, a - p, 0);
            if (j && *j < 400)
                return PageMatch{span(page, *i, *i + p - 1), span(*next, *j, *j + a - p - 1)};
        }
    }

    if (a >= 32) {
        if (const auto i = page.find(k, 16, f)) {
            // The middle may differ, but the stretch is bounded: a key of 40 may cover at most 120
            // keys of the page.
            if (const auto m = page.find(k + a - 16, 16, *i + 16); m && *m + 16 - *i <= 2 * a + 40)
                return PageMatch{span(page, *i, *m + 15), std::nullopt};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<PageMatch> PageMatch::find(const QString &sentence, const KeyedText &page, const KeyedText *next,
                                         qsizetype after)
{
    const QList<char32_t> key = Text::codePoints(KeyedText::key(sentence));
    if (key.size() < shortest)
        return std::nullopt;
    if (after > 0) {
        // The binary search needs ascending starts. A miss from here on falls back to the whole
        // page.
        const qsizetype from = std::lower_bound(page.starts.begin(), page.starts.end(), after) - page.starts.begin();
        if (auto match = search(key, page, next, from))
            return match;
    }
    return search(key, page, next, 0);
}
