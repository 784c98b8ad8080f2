/*
 * Splits a text into words and gives each one a start frame. Both entry points share one splitter,
 * which walks code points but yields UTF-16 ranges, because engine reports count the former and
 * QString indexes the latter. Alignment is a single forward pass over the reports, with the words
 * between two matches filled in by interpolation, so frames never decrease.
 */
#include <Speech/WordAlignment.h>

#include <QChar>

namespace {

struct Word {
    Text::Range range;        // UTF-16
    qsizetype firstCodePoint; // code point span [first, end)
    qsizetype endCodePoint;
};

char32_t codePointAt(const QString &text, qsizetype i, qsizetype *units)
{
    const QChar c = text[i];
    // A surrogate without its partner counts as one code point of one unit, so the walk still
    // advances.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *units = 1;
    return c.unicode();
}

QList<Word> words(const QString &text)
{
    struct Unit { char32_t c; qsizetype at; qsizetype units; };
    QList<Unit> units;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype n;
        const char32_t c = codePointAt(text, i, &n);
        units.append({c, i, n});
        i += n;
    }
    QList<Word> result;
    for (qsizetype k = 0; k < units.size();) {
        if (Text::isWhiteSpace(units[k].c)) {
            ++k;
            continue;
        }
        qsizetype end = k;
        while (end < units.size() && !Text::isWhiteSpace(units[end].c))
            ++end;
        // Only the ends are trimmed. A run of nothing but punctuation leaves first == last and
        // gives no word.
        qsizetype first = k, last = end;
        while (first < last && Text::isPunctuation(units[first].c))
            ++first;
        while (last > first && Text::isPunctuation(units[last - 1].c))
            --last;
        if (first < last) {
            const qsizetype start = units[first].at;
            const qsizetype stop = units[last - 1].at + units[last - 1].units;
            result.append({{start, stop - start}, first, last});
        }
        k = end;
    }
    return result;
}

} // namespace

QList<Text::Range> spokenWords(const QString &text)
{
    QList<Text::Range> ranges;
    for (const Word &w : words(text))
        ranges.append(w.range);
    return ranges;
}

std::vector<SpeechWord> alignWords(const QString &text, const std::vector<EngineWord> &reports, qint64 totalFrames)
{
    const QList<Word> all = words(text);
    std::vector<SpeechWord> result;
    qint64 lastFrame = 0;
    // Gives the words in [from, to) starts spread evenly from lastFrame up to `until`.
    auto spread = [&](qsizetype from, qsizetype to, qint64 until) {
        const qsizetype n = to - from;
        for (qsizetype k = 0; k < n; ++k) {
            // Dividing by n + 1 keeps both ends free: two words between frames 0 and 300 start at
            // 100 and 200.
            const qint64 frame = lastFrame + (until - lastFrame) * (k + 1) / (n + 1);
            result.push_back({frame, all[from + k].range});
        }
    };
    qsizetype next = 0;   // the first word not given yet
    for (const EngineWord &report : reports) {
        // Searching with a copy leaves `next` alone when the report is dropped, so the words
        // passed over can still match a later one.
        qsizetype w = next;
        while (w < all.size() && all[w].endCodePoint <= report.codePoint)
            ++w;
        if (w == all.size() || report.codePoint < all[w].firstCodePoint)
            continue;   // in white space or punctuation, or before a word already given
        // A frame earlier than the previous one is raised to it, which keeps the starts in order.
        const qint64 frame = std::max(report.frame, lastFrame);
        spread(next, w, frame);
        result.push_back({frame, all[w].range});
        lastFrame = frame;
        next = w + 1;
    }
    spread(next, all.size(), std::max(totalFrames, lastFrame));
    return result;
}
