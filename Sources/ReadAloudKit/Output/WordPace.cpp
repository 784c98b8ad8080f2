/*
 * Blends each plausible pace between two words of one utterance into a running average.
 */
#include <Output/WordPace.h>

void WordPace::heard(Text::Range range, quint64 utterance, double at)
{
    if (last && last->utterance == utterance && last->location < range.start) {
        const double per = (at - last->at) / double(range.start - last->location);
        // Six code units in 0.48 s give 0.08, which moves 0.06 to 0.066; long gaps and bursts are
        // ignored.
        if (per > 0.01 && per < 0.3)
            perCharacter = per * 0.3 + perCharacter * 0.7;
    }
    last = Heard{utterance, range.start, range.length, at};
}
