/*
 * Checks a list that maps written forms to spoken ones: applying it to a text, cleaning its
 * entries, and storing it as JSON. listOf keeps the given order, which matters because the first
 * of two equal written forms wins. The reader is tested by writing a list, reading it back, and
 * then trying documents that must be accepted or refused as a whole.
 */
#include <Core/Pronunciation.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
PronunciationList listOf(std::initializer_list<std::pair<const char16_t *, const char16_t *>> pairs)
{
    QList<Pronunciation> entries;
    for (const auto &[written, spoken] : pairs)
        entries.append(Pronunciation(QString::fromUtf16(written), QString::fromUtf16(spoken)));
    return PronunciationList(entries);
}
} // namespace

TEST(PronunciationList, ReplacesWholeWordsLongestFirst)
{
    struct Case { PronunciationList list; QString text, expected; };
    // An entry written with a capital matches only that spelling, one in lower case matches any,
    // so "Nasa" misses "NASA" and takes "nasa". "New York" is tried before "York". Written forms
    // are literal text: the points in "a.m." do not match "axmx". A letter or digit next to a
    // match prevents it, as in "id2", but an underscore does not.
    const Case cases[] = {
        {listOf({{u"NASA", u"N A S A"}, {u"nasa", u"nah-sah"}}), u"NASA and Nasa"_qs, u"N A S A and nah-sah"_qs},
        {listOf({{u"York", u"Yorke"}, {u"New York", u"Noo York"}}), u"New York, York."_qs, u"Noo York, Yorke."_qs},
        {listOf({{u"cat", u"kat"}}), u"concatenate cats cat, cat. Cat"_qs, u"concatenate cats kat, kat. kat"_qs},
        {listOf({{u"um", u""}}), u"So um we go"_qs, u"So we go"_qs},
        {listOf({{u"a.m.", u"in the morning"}, {u"x+y", u"x plus y"}, {u"3*4", u"three times four"}}),
         u"At 9 a.m. add x+y or 3*4; not axmx"_qs, u"At 9 in the morning add x plus y or three times four; not axmx"_qs},
        {listOf({{u"café", u"kaffay"}}), u"Le café_ est CAFÉ"_qs, u"Le kaffay_ est kaffay"_qs},
        {listOf({{u"id", u"identifier"}}), u"idée id2 (id)"_qs, u"idée id2 (identifier)"_qs},
        {listOf({{u"zzz", u"sleep"}}), u"no  match  here"_qs, u"no match here"_qs},
        {listOf({{u"  ", u"x"}}), u"keeps  spaces"_qs, u"keeps  spaces"_qs},
        {listOf({{u"zzz", u"sleep"}}), u""_qs, u""_qs},
        {listOf({{u"New York", u"  Noo York \n"}}), u"New York\tcity"_qs, u"Noo York\tcity"_qs},
    };
    // Double blanks shrink to one when the list has a usable entry, even if nothing matched. That
    // also closes the gap left by "um". A list with only blank written forms returns the text
    // unchanged.
    for (const Case &c : cases)
        EXPECT_EQ(c.list.apply(c.text), c.expected) << c.text.toStdString();
}

TEST(PronunciationList, ActiveEntriesAreCleaned)
{
    const PronunciationList list = listOf({{u"  ", u"blank"}, {u" Dr. ", u" Doctor "}, {u"Dr.", u"Drive"},
                                           {u"dr.", u"drive"}, {u"\n", u"x"}});
    const QList<Pronunciation> active = list.active();
    // Two of five entries remain. Both blank written forms go, and " Dr. " equals "Dr." once
    // trimmed, so the later "Drive" is dropped. "dr." differs in case and stays.
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active[0], Pronunciation(u"Dr."_qs, u"Doctor"_qs));
    EXPECT_EQ(active[1], Pronunciation(u"dr."_qs, u"drive"_qs));
    EXPECT_TRUE(active[0].matchesCase());
    EXPECT_FALSE(active[1].matchesCase());
    EXPECT_TRUE(listOf({{u" ", u"a"}, {u"\t", u"b"}}).isEmpty());
    EXPECT_EQ(Pronunciation(u"a"_qs, u"b"_qs), Pronunciation(u"a"_qs, u"b"_qs));   // ids differ
}

TEST(PronunciationListReader, RoundTripsAndRejectsBadDocuments)
{
    const PronunciationList list = listOf({{u"NASA", u"N A S A"}, {u" blank ", u""}});
    const std::optional<QByteArray> written = PronunciationListReader::write(list);
    ASSERT_TRUE(written);
    // Keys come out in alphabetical order, and the line break checked below shows that the output
    // is spread over several lines.
    EXPECT_LT(written->indexOf("\"entries\""), written->indexOf("\"version\""));
    EXPECT_LT(written->indexOf("\"spoken\""), written->indexOf("\"written\""));
    EXPECT_TRUE(written->contains('\n'));
    EXPECT_EQ(PronunciationListReader::read(*written), list);

    // The version must be a whole number no greater than 1, so 0 and -3 pass while 2, 1.5 and the
    // string "1" fail. Unknown keys such as "note" are ignored, but one entry with a missing or
    // mistyped field rejects the whole document.
    const std::pair<const char *, bool> documents[] = {
        {R"({"version": 1, "entries": [{"written": "a", "spoken": "b", "note": 1}], "x": 2})", true},
        {R"({"entries": [], "version": 0})", true},
        {R"({"entries": [], "version": -3})", true},
        {R"({"entries": [], "version": 2})", false},
        {R"({"entries": []})", false},
        {R"({"entries": [], "version": "1"})", false},
        {R"({"entries": [], "version": 1.5})", false},
        {R"({"entries": [{"written": "a"}], "version": 1})", false},
        {R"({"entries": [{"written": "a", "spoken": 3}], "version": 1})", false},
        {R"({"entries": [7], "version": 1})", false},
        {R"({"entries": {}, "version": 1})", false},
        {R"([1])", false},
        {"not json", false},
    };
    for (const auto &[document, valid] : documents)
        EXPECT_EQ(PronunciationListReader::read(document).has_value(), valid) << document;
}
