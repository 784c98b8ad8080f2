#include <TavixCore/Citations.h>
#include <TavixCore/ReferenceList.h>

#include "Printers.h"

#include <gtest/gtest.h>

TEST(Citations, SpokenText)
{
    struct Case { QString text, spoken; };
    const Case cases[] = {
        {u"As shown earlier [12], the effect holds."_qs, u"As shown earlier, the effect holds."_qs},
        {u"This is known [3, 5\u20137]."_qs, u"This is known."_qs},
        {u"The effect holds (Orrery and Pellow, 2001a, p. 5)."_qs, u"The effect holds."_qs},
        {u"It was seen (see also Orrery et al. 2003; van Quill 1999) twice."_qs, u"It was seen twice."_qs},
        {u"It was seen (e.g., \u00D6lund & Pellow 2010)."_qs, u"It was seen."_qs},
        {u"Orrery (2001) showed it."_qs, u"Orrery showed it."_qs},
        {u"Orrery (in press) showed it."_qs, u"Orrery showed it."_qs},
        {u"Orrery (n.d.) showed it."_qs, u"Orrery showed it."_qs},
        {u"Orrery (2001, pp. 3-7) showed it."_qs, u"Orrery showed it."_qs},
        {u"(Figure 2) shows it."_qs, u"(Figure 2) shows it."_qs},
        {u"[4]"_qs, u"[4]"_qs},
        {u"(2001)"_qs, u"(2001)"_qs},
        {u"No citation here."_qs, u"No citation here."_qs},
        {u"[1] Orrery wrote it."_qs, u"Orrery wrote it."_qs},
        {u"Lists [1], [2], and more."_qs, u"Lists,, and more."_qs},
        {u"a [1] , [2] , b"_qs, u"a , b"_qs},
        {u"Years (1799) stay."_qs, u"Years (1799) stay."_qs},
        {u"(orrery 2001) stays."_qs, u"(orrery 2001) stays."_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Citations::spoken(c.text), c.spoken) << c.text.toStdString();
}

TEST(Citations, ChunksKeepEverythingButTheirText)
{
    const QList<SpeechChunk> chunks{
        {u"Known [3]."_qs, {0, 10}, SpeechPause::sentence, std::nullopt},
        {u"Heading (2001)"_qs, {11, 14}, SpeechPause::paragraph, 1},
    };
    const QList<SpeechChunk> spoken = Citations::spoken(chunks);
    ASSERT_EQ(spoken.size(), 2);
    EXPECT_EQ(spoken[0], (SpeechChunk{u"Known."_qs, {0, 10}, SpeechPause::sentence, std::nullopt}));
    EXPECT_EQ(spoken[1], (SpeechChunk{u"Heading"_qs, {11, 14}, SpeechPause::paragraph, 1}));
    EXPECT_TRUE(Citations::spoken(QList<SpeechChunk>{}).isEmpty());
}

TEST(ReferenceList, HeadingNames)
{
    for (const char *yes : {"7. References", "References:", "IV BIBLIOGRAPHY", "Works Cited", " 3.2 Reference list \n",
                            "Literature cited.", "References and Notes", "Cited literature"})
        EXPECT_TRUE(ReferenceList::names(QString::fromUtf8(yes))) << yes;
    for (const char *no : {"Further reading", "7 References extra", "Referenced", "", "A. References"})
        EXPECT_FALSE(ReferenceList::names(QString::fromUtf8(no))) << no;
    EXPECT_EQ(ReferenceList::names().size(), 7);
}

TEST(ReferenceList, Runs)
{
    auto chunk = [](const char *text, std::optional<int> level = std::nullopt) {
        return SpeechChunk{QString::fromUtf8(text), {}, SpeechPause::paragraph, level};
    };
    const QList<SpeechChunk> book{
        chunk("Intro", 0),        chunk("Text."),         chunk("3.2 References", 1), chunk("Entry one."),
        chunk("Part", 2),         chunk("Entry two."),    chunk("Appendix", 1),       chunk("References"),
        chunk("Bibliography", 0), chunk("Works cited", 0), chunk("Last."),            chunk("References", 3),
    };
    EXPECT_EQ(ReferenceList::runs(book), (QList<ChunkRange>{{2, 6}, {8, 9}, {9, 12}}));
    EXPECT_EQ(ReferenceList::runs({chunk("Text."), chunk("References", 0)}), (QList<ChunkRange>{{1, 2}}));
    EXPECT_TRUE(ReferenceList::runs({}).isEmpty());
}
