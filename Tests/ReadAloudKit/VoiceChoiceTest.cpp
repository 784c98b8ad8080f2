/*
 * Checks how a reading voice is picked from a list of candidates. A language tag is cut to its
 * base, matching candidates are ranked, and a stored choice overrides the ranking where it may be
 * used. The candidates are made by hand, so results do not depend on the voices installed.
 * Comparisons use ids in order, because the order is itself the result. The last test adds the
 * check for a missing good voice and the mapping from speed to rate.
 */
#include <Core/ReadAloudVoice.h>

#include "Printers.h"

#include <gtest/gtest.h>
#include <limits>

using namespace ReadAloudVoice;

namespace {
// The id fills the first two fields, so an expected order by name can be written as a list of ids.
Candidate voice(QString id, QString language, Quality quality, bool personal = false, bool novelty = false)
{
    return {id, id, std::move(language), quality, personal, novelty};
}
QStringList ids(const QList<Candidate> &candidates)
{
    QStringList out;
    for (const Candidate &c : candidates)
        out << c.id;
    return out;
}
} // namespace

TEST(ReadAloudVoice, BaseLanguage)
{
    EXPECT_EQ(base(u"en-US"_qs), u"en"_qs);
    EXPECT_EQ(base(u"EN_gb"_qs), u"en"_qs);
    EXPECT_EQ(base(u"en"_qs), u"en"_qs);
    // Leading separators are skipped; otherwise the first piece would be empty instead of "pt".
    EXPECT_EQ(base(u"_-pt_BR"_qs), u"pt"_qs);
    EXPECT_EQ(base(u""_qs), u""_qs);
    EXPECT_EQ(quality(2), Quality::enhanced);
    // A number that maps to no quality gives no value, not a lowest quality.
    EXPECT_EQ(quality(0), std::nullopt);
}

TEST(ReadAloudVoice, RanksByKindQualityRegionAndName)
{
    const QList<Candidate> voices = {voice(u"A"_qs, u"en-GB"_qs, Quality::enhanced),
                                     voice(u"B"_qs, u"en-US"_qs, Quality::premium),
                                     voice(u"C"_qs, u"fr-FR"_qs, Quality::premium)};
    // Quality outweighs region: premium B leads although A matches en-GB exactly. C is dropped for
    // its language, whatever its quality.
    EXPECT_EQ(ids(forLanguage(voices, u"en-GB"_qs, false)), (QStringList{u"B"_qs, u"A"_qs}));

    const QList<Candidate> english = {voice(u"Voice 10"_qs, u"en-GB"_qs, Quality::enhanced),
                                      voice(u"US"_qs, u"en-US"_qs, Quality::enhanced),
                                      voice(u"Voice 2"_qs, u"en-GB"_qs, Quality::enhanced),
                                      voice(u"Me"_qs, u"en-US"_qs, Quality::standard, true),
                                      voice(u"Bells"_qs, u"en-GB"_qs, Quality::premium, false, true)};
    // With equal quality, the two en-GB voices precede US, and 2 sorts before 10 as a number. Me
    // and Bells are left out, Bells even though it is premium.
    EXPECT_EQ(ids(forLanguage(english, u"en_GB"_qs, false)), (QStringList{u"Voice 2"_qs, u"Voice 10"_qs, u"US"_qs}));
    // Once personal voices are allowed, kind comes before quality and region, so a standard en-US
    // voice leads.
    EXPECT_EQ(ids(forLanguage(english, u"en_GB"_qs, true)).first(), u"Me"_qs);
    EXPECT_EQ(forLanguage(english, u"de"_qs, true).size(), 0);
}

TEST(ReadAloudVoice, ChoosesTheChosenVoiceWhileAllowed)
{
    const QList<Candidate> voices = {voice(u"best"_qs, u"en-US"_qs, Quality::premium),
                                     voice(u"bells"_qs, u"en-US"_qs, Quality::standard, false, true),
                                     voice(u"mine"_qs, u"en-US"_qs, Quality::standard, true),
                                     voice(u"french"_qs, u"fr-FR"_qs, Quality::standard)};
    struct Case { std::optional<QString> chosen; bool personal; QString language; std::optional<QString> expected; };
    // An explicit choice may be a novelty voice or speak another language. A personal voice
    // without permission, an unknown id, an empty id and no choice end at the best-ranked voice,
    // or at nothing when no voice speaks the language.
    const Case cases[] = {
        {u"bells"_qs, false, u"en-US"_qs, u"bells"_qs},
        {u"french"_qs, false, u"en-US"_qs, u"french"_qs},
        {u"mine"_qs, false, u"en-US"_qs, u"best"_qs},
        {u"mine"_qs, true, u"en-US"_qs, u"mine"_qs},
        {u"gone"_qs, false, u"en-US"_qs, u"best"_qs},
        {u""_qs, false, u"en-US"_qs, u"best"_qs},
        {std::nullopt, false, u"en-US"_qs, u"best"_qs},
        {std::nullopt, false, u"ja"_qs, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<Candidate> got = choose(voices, c.language, c.chosen, c.personal);
        EXPECT_EQ(got ? std::optional<QString>(got->id) : std::nullopt, c.expected) << c.chosen.value_or(u"-"_qs).toStdString();
    }
}

TEST(ReadAloudVoice, NeedsBetterVoiceAndRate)
{
    EXPECT_TRUE(needsBetterVoice({}, u"en"_qs, false));
    EXPECT_TRUE(needsBetterVoice({voice(u"a"_qs, u"en-US"_qs, Quality::standard)}, u"en"_qs, false));
    EXPECT_FALSE(needsBetterVoice({voice(u"a"_qs, u"en-US"_qs, Quality::enhanced)}, u"en"_qs, false));
    EXPECT_FALSE(needsBetterVoice({voice(u"a"_qs, u"en-US"_qs, Quality::premium)}, u"en"_qs, false));
    // An allowed personal voice is enough even at standard quality.
    EXPECT_FALSE(needsBetterVoice({voice(u"a"_qs, u"en-US"_qs, Quality::standard, true)}, u"en"_qs, true));

    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FLOAT_EQ(rate(1, 0.5f, 0, 1), 0.5f);
    // The rate does not grow in proportion: double speed turns 0.5 into 0.7, not 1.0, and half
    // speed gives 0.35, not 0.25.
    EXPECT_FLOAT_EQ(rate(2, 0.5f, 0, 1), 0.7f);
    EXPECT_FLOAT_EQ(rate(0.5, 0.5f, 0, 1), 0.35f);
    // Infinity and NaN fall back to the base rate instead of reaching a limit.
    EXPECT_FLOAT_EQ(rate(inf, 0.5f, 0, 1), 0.5f);
    EXPECT_FLOAT_EQ(rate(std::nan(""), 0.5f, 0, 1), 0.5f);
    // Raising 0.9 would pass the upper limit, so the result stops at 1.
    EXPECT_FLOAT_EQ(rate(1.4, 0.9f, 0, 1), 1.0f);
}
