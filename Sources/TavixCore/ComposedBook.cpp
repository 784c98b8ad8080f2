/*
 * Finds where a preview sentence landed in the final book by comparing chunk texts. A sentence is
 * looked up by equal text, repeated texts are told apart by their neighbours, and a sentence
 * without a match hands over to the one before it.
 */
#include <TavixCore/ComposedBook.h>

#include <cstdlib>

namespace {

// The best of `candidates` for preview sentence k: most equal neighbours within three either
// side, then nearest, then earliest.
std::optional<int> best(const QList<int> &candidates, int k, const QList<SpeechChunk> &preview,
                        const QList<SpeechChunk> &final)
{
    std::optional<int> winner;
    // Lower than any real score, so the first candidate is accepted even with no equal neighbour.
    int winnerScore = -1;
    int winnerDistance = 0;
    for (int c : candidates) {
        int score = 0;
        for (int d : {-3, -2, -1, 1, 2, 3}) {
            const int p = k + d, f = c + d;
            if (p >= 0 && p < preview.size() && f >= 0 && f < final.size() && preview[p].text == final[f].text)
                ++score;
        }
        const int distance = std::abs(c - k);
        // For k = 5, candidate 20 with three equal neighbours beats candidate 4 with one, although
        // 4 is nearer. The strict comparisons keep the earlier candidate on a full tie.
        if (score > winnerScore || (score == winnerScore && distance < winnerDistance)) {
            winner = c;
            winnerScore = score;
            winnerDistance = distance;
        }
    }
    return winner;
}

std::optional<int> found(int k, const QList<SpeechChunk> &preview, const QList<SpeechChunk> &final)
{
    const QString &text = preview[k].text;
    QList<int> candidates;
    for (int c = 0; c < final.size(); ++c)
        if (final[c].text == text)
            candidates.append(c);
    if (!candidates.isEmpty())
        return best(candidates, k, preview, final);

    // The last preview sentence may have been cut short at the last page read.
    if (k + 1 != preview.size() || text.isEmpty())
        return std::nullopt;
    for (int c = 0; c < final.size(); ++c)
        if (final[c].text.startsWith(text))
            candidates.append(c);
    // With no candidates this is nullopt, and place() moves on to the previous sentence.
    return best(candidates, k, preview, final);
}

} // namespace

std::optional<int> ComposedBook::place(int index, const QList<SpeechChunk> &preview, const QList<SpeechChunk> &final)
{
    if (index < 0 || index >= preview.size())
        return std::nullopt;
    for (int k = index; k >= 0; --k)
        if (const std::optional<int> answer = found(k, preview, final))
            return answer;
    return std::nullopt;
}
