/*
 * Answers navigation, progress and time queries from tables built once in the constructor.
 * Paragraph and section starts are ascending chunk indexes, which lets the skips find their target
 * by binary search. The tables are derived from the chunks alone, so comparing the chunks is
 * enough for equality.
 */
#include <Core/ReadAloudPlan.h>

#include <algorithm>
#include <cmath>

double seconds(SpeechPause pause)
{
    return pause == SpeechPause::paragraph ? 0.6 : 0.2;
}

ReadAloudPlan::ReadAloudPlan(QList<SpeechChunk> chunks) : m_chunks(std::move(chunks))
{
    const int n = count();
    if (n > 0)
        m_paragraphStarts.append(0);
    for (int i = 1; i < n; ++i)
        if (m_chunks[i - 1].pauseAfter == SpeechPause::paragraph)
            m_paragraphStarts.append(i);
    for (int i = 0; i < n; ++i) {
        const auto &level = m_chunks[i].headingLevel;
        if (level && *level >= minSectionLevel && *level <= maxSectionLevel)
            m_sectionStarts.append(i);
    }
    // A running total with one entry more than there are chunks: chunks of 3, 5 and 2 words give
    // 0, 3, 8, 10. The words from chunk i on are the last entry minus entry i.
    m_wordsBefore.reserve(n + 1);
    m_wordsBefore.append(0);
    for (const SpeechChunk &chunk : m_chunks)
        m_wordsBefore.append(m_wordsBefore.last() + int(Text::countWhiteSpacePieces(chunk.text)));
}

std::optional<int> ReadAloudPlan::next(ReadAloudUnit unit, int from) const
{
    const int n = count();
    if (n == 0)
        return std::nullopt;
    if (unit == ReadAloudUnit::sentence) {
        if (from + 1 < n)
            return std::max(0, from + 1);
        return std::nullopt;
    }
    const QList<int> &starts = unit == ReadAloudUnit::paragraph ? m_paragraphStarts : m_sectionStarts;
    // Finds the first start strictly after `from`: with starts 0, 4, 9, a skip from 4 lands on 9.
    const auto it = std::upper_bound(starts.begin(), starts.end(), from);
    if (it == starts.end())
        return std::nullopt;
    return *it;
}

int ReadAloudPlan::previous(ReadAloudUnit unit, int from) const
{
    const int n = count();
    if (n == 0)
        return 0;
    const int i = std::clamp(from, 0, n - 1);
    if (unit == ReadAloudUnit::sentence)
        return i > 0 ? i - 1 : 0;
    const QList<int> &starts = unit == ReadAloudUnit::paragraph ? m_paragraphStarts : m_sectionStarts;
    // The entry before the first start not below i is strictly earlier: with starts 0, 4, 9, chunk
    // 6 goes to 4 and chunk 4 goes to 0. Without an earlier start the skip lands on chunk 0, even
    // if no section begins there.
    const auto it = std::lower_bound(starts.begin(), starts.end(), i);
    return it == starts.begin() ? 0 : *(it - 1);
}

ReadAloudPlan::Progress ReadAloudPlan::progress(int index) const
{
    const int n = count();
    if (n == 0)
        return {};
    const int i = std::clamp(index, 0, n - 1);
    // The fraction counts the chunks before this one, so the last of four gives 0.75, not 1.
    return {i + 1, n, double(i) / double(n)};
}

double ReadAloudPlan::secondsRemaining(int from, double speed) const
{
    const int n = count();
    if (n == 0)
        return 0;
    // The upper bound is n, not n - 1: `from` equal to n means that nothing is left and gives 0.
    const int i = std::clamp(from, 0, n);
    const double words = m_wordsBefore[n] - m_wordsBefore[i];
    // Ten chunks with 340 words take 3.5 + 120 = 123.5 seconds at speed 1. The floor of 0.1
    // prevents division by zero or a negative speed.
    return ((n - i) * pausePerChunk + words / wordsPerMinute * 60) / std::max(0.1, speed);
}

QList<double> ReadAloudPlan::sectionFractions() const
{
    QList<double> fractions;
    const int n = count();
    if (n == 0)
        return fractions;
    for (int start : m_sectionStarts)
        if (start > 0)
            fractions.append(double(start) / double(n));
    return fractions;
}

int ReadAloudPlan::indexAtFraction(double fraction) const
{
    const int n = count();
    if (n == 0)
        return 0;
    // NaN is replaced first, since clamping would let it through to the integer conversion.
    const double f = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
    // A fraction of 1 would give n, one past the last chunk.
    return std::min(int(std::floor(n * f)), n - 1);
}

std::optional<int> ReadAloudPlan::indexAt(qsizetype offset) const
{
    // An offset in a gap between chunks goes to the chunk after it; one at or past the last end
    // finds none.
    for (int i = 0; i < count(); ++i)
        if (offset < m_chunks[i].sourceRange.end())
            return i;
    return std::nullopt;
}

std::optional<QString> ReadAloudPlan::sectionTitle(int index) const
{
    // Searching from the back finds the nearest section start at or before the index.
    for (auto it = m_sectionStarts.rbegin(); it != m_sectionStarts.rend(); ++it)
        if (*it <= index)
            return title(m_chunks[*it]);
    return std::nullopt;
}

QString ReadAloudPlan::title(const SpeechChunk &chunk)
{
    const QString &text = chunk.text;
    if (text.endsWith(u'.') && !text.endsWith(u".."))
        return text.chopped(1);
    return text;
}
