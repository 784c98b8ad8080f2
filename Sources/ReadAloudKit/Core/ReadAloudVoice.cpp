/*
 * Filters and ranks installed voices for a language, then picks one. forLanguage() does the
 * ranking, and both choose() and needsBetterVoice() rely on its best-first order by looking at the
 * first entry alone. Language codes are compared in lower case with underscores read as hyphens,
 * so en_GB and en-gb match. The rate calculation at the end stands apart from the choice of voice.
 */
#include <Core/ReadAloudVoice.h>

#include <Foundation/Text.h>
#include <algorithm>
#include <cmath>

namespace ReadAloudVoice {

std::optional<Quality> quality(int rawValue)
{
    // The range is checked before the cast, so a number outside the enum never becomes a Quality.
    if (rawValue >= 1 && rawValue <= 3)
        return Quality(rawValue);
    return std::nullopt;
}

QString base(const QString &language)
{
    // Empty pieces are skipped, so a leading separator does not give an empty base. A code with no
    // pieces at all falls through to the language text itself in lower case.
    const QStringList pieces = QString(language).replace(u'_', u'-').split(u'-', Qt::SkipEmptyParts);
    return Text::lower(pieces.isEmpty() ? language : pieces.first());
}

namespace {

QString region(const QString &language)
{
    return Text::lower(QString(language).replace(u'_', u'-'));
}

// The order of file names: case-insensitive, runs of digits compared by their value.
int compareNames(const QString &x, const QString &y)
{
    const QString a = Text::lower(x), b = Text::lower(y);
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare values without overflow: leading zeros off, then length, then digits.
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.mid(1);
            // With leading zeros gone, the longer run is the larger number: "Voice 2" comes before
            // "Voice 10" because one digit is fewer than two. Equal values such as 07 and 7 count
            // as the same, and comparison goes on after both runs.
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db))
                return c;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return QString::localeAwareCompare(QStringView(a).mid(i, 1), QStringView(b).mid(j, 1)) < 0 ? -1 : 1;
        ++i;
        ++j;
    }
    // One name has run out here, so the one with text left over sorts later; "Anna" comes before
    // "Anna 2".
    return a.size() - i < b.size() - j ? -1 : (a.size() - i > b.size() - j ? 1 : 0);
}

} // namespace

QList<Candidate> forLanguage(const QList<Candidate> &candidates, const QString &language, bool personalAllowed)
{
    const QString wanted = base(language);
    QList<Candidate> usable;
    for (const Candidate &c : candidates)
        if (base(c.language) == wanted && !c.isNovelty && (personalAllowed || !c.isPersonal))
            usable.append(c);
    const QString exact = region(language);
    // The keys apply in order: personal voices, higher quality, exact region, then name. Quality
    // outranks region, so for en-GB an enhanced en-US voice comes before a standard en-GB one. The
    // stable sort leaves voices that tie on every key in the order they were given.
    std::stable_sort(usable.begin(), usable.end(), [&](const Candidate &x, const Candidate &y) {
        if (x.isPersonal != y.isPersonal)
            return x.isPersonal;
        if (x.quality != y.quality)
            return x.quality > y.quality;
        const bool xExact = region(x.language) == exact, yExact = region(y.language) == exact;
        if (xExact != yExact)
            return xExact;
        return compareNames(x.name, y.name) < 0;
    });
    return usable;
}

std::optional<Candidate> choose(const QList<Candidate> &candidates, const QString &language,
                                const std::optional<QString> &chosen, bool personalAllowed)
{
    if (chosen && !chosen->isEmpty()) {
        // The lookup runs over all candidates, not the filtered list, so an explicitly chosen
        // voice may be of another language or a novelty voice. An unknown id, or a personal voice
        // while those are not allowed, falls through to the ranking.
        const auto it = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const Candidate &c) { return c.id == *chosen; });
        if (it != candidates.end() && (!it->isPersonal || personalAllowed))
            return *it;
    }
    const QList<Candidate> usable = forLanguage(candidates, language, personalAllowed);
    if (usable.isEmpty())
        return std::nullopt;
    return usable.first();
}

bool needsBetterVoice(const QList<Candidate> &candidates, const QString &language, bool personalAllowed)
{
    const QList<Candidate> usable = forLanguage(candidates, language, personalAllowed);
    if (usable.isEmpty())
        return true;
    // Checking the first entry is enough: if it is neither personal nor above standard quality, no
    // usable voice is. A personal voice counts as good enough whatever its quality.
    return !usable.first().isPersonal && usable.first().quality == Quality::standard;
}

float rate(double multiplier, float defaultRate, float minimum, float maximum)
{
    // A multiplier that is not finite counts as 1 and others are held to 0.7 to 1.4. With a
    // default rate of 0.5, a multiplier of 2 gives 0.7, before the limits of the scale apply.
    double m = multiplier;
    if (!std::isfinite(m))
        m = 1;
    else if (m <= minimumMultiplier)
        m = minimumMultiplier;
    else
        m = std::min(m, maximumMultiplier);
    double r = defaultRate * m;
    if (r <= minimum)
        r = minimum;
    return float(std::min(r, double(maximum)));
}

} // namespace ReadAloudVoice
