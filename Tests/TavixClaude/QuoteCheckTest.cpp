#include <TavixClaude/QuoteCheck.h>

#include "QtPrinting.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace Qt::StringLiterals;
using Check = CitedSentence::Check;
using Kind = Check::Kind;
using QuoteCheck::Result;

TEST(QuoteCheck, Normalise)
{
    const struct {
        QString text, normalised;
    } cases[] = {
        {u"Plain Words"_s, u"plainwords"_s},
        {u"\u201CHello\u201D \u2018world\u2019"_s, u"\"hello\"'world'"_s},
        {u"\u00ABa\u00BB \u201Eb\u201D"_s, u"\"a\"\"b\""_s},
        {u"`a\u201A 5\u2032"_s, u"'a'5'"_s},
        {u"\uFB01ne \uFB02ow"_s, u"fineflow"_s},               // ligatures
        {u"a\u00A0b\u2003c\td\ne\u2028f\u3000g"_s, u"abcdefg"_s}, // all white space goes
        {u"co\u00ADoperate"_s, u"cooperate"_s},                // soft hyphen
        {u"a\u200Bb\u200Cc\u200Dd\uFEFFe"_s, u"abcde"_s},      // zero widths
        {u"hyph-\nenated"_s, u"hyphenated"_s},                 // line-end hyphen
        {u"well-known"_s, u"wellknown"_s},
        {u"a \u2013 b"_s, u"ab"_s},                            // neighbours once the spaces are gone
        {u"a\u2010b a\u2015b a\u2212b"_s, u"ababab"_s},
        {u"3\u22122 3-b a-3"_s, u"3-23-ba-3"_s},               // digits are not alphabetic
        {u"a--b"_s, u"a--b"_s},                                // neighbours of each other, both stay
        {u"-a a- -"_s, u"-aa--"_s},                            // first and last are kept
        {u"\u03B1-\u03B2"_s, u"\u03B1\u03B2"_s},               // any script
        {u"\u0939\u093F-\u0928"_s, u"\u0939\u093F\u0928"_s},   // a vowel sign is alphabetic, not a letter
        {u"\u00C9COLE e\u0301t\u00C9"_s, u"\u00E9cole\u00E9t\u00E9"_s},
        {u"\uFF21\uFF22 \u216B"_s, u"abxii"_s},                // compatibility forms
        {u"p. 12!"_s, u"p.12!"_s},                             // punctuation stays
        {u""_s, u""_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuoteCheck::normalise(c.text), c.normalised) << c.text.toStdString();
}

const QList<PageText> threeAndFour{
    {3, u"The sample comprised forty-two adult volunteers from the city. Results were"_s},
    {4, u"consistent across all sites and seasons. Later work extended them."_s},
};

TEST(QuoteCheck, PagesThreeAndFour)
{
    const struct {
        QString quote;
        qint64 page;
        Result result;
    } cases[] = {
        {u"forty-two adult volunteers"_s, 3, {3, {Kind::verified}}},
        {u"Results were consistent across all sites"_s, 3, {3, {Kind::verified}}},     // over the break
        {u"Results were consistent across all sites"_s, 4, {4, {Kind::quoteNotFound}}}, // starts on 3
        {u"Later work extended them"_s, 3, {4, Check::movedFrom(3)}},
        {u"Later work extended them"_s, 4, {4, {Kind::verified}}},
        {u"forty-two adult volunteers"_s, 7, {std::nullopt, {Kind::uncited}}},
        {u"forty-two adult volunteers"_s, 0, {std::nullopt, {Kind::uncited}}},
        {u"not in the pages at all"_s, 3, {3, {Kind::quoteNotFound}}},
        {u"p. 12"_s, 3, {3, {Kind::quoteTooShort}}},
        {u""_s, 4, {4, {Kind::quoteTooShort}}},
        {u"p. 12"_s, 9, {std::nullopt, {Kind::uncited}}},  // an unsent page is uncited before anything
        {u"the city."_s, 3, {3, {Kind::quoteTooShort}}},   // 7 letters
        {u"the city. R"_s, 3, {3, {Kind::verified}}},      // 8
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuoteCheck::check(c.quote, c.page, threeAndFour), c.result)
            << c.quote.toStdString() << " on " << c.page;
}

TEST(QuoteCheck, PagesThreeFiveAndSix)
{
    const QList<PageText> pages{
        {3, u"An introduction without the phrase. It ends mid"_s},
        {5, u"sentence. The effect was large and robust."_s},
        {6, u"Again: the effect was large and robust."_s},
    };
    // Found on two other pages: not found, at the cited page.
    EXPECT_EQ(QuoteCheck::check(u"the effect was large and robust", 3, pages), (Result{3, {Kind::quoteNotFound}}));
    // Pages 3 and 5 are not neighbours, so nothing runs over from one to the other.
    EXPECT_EQ(QuoteCheck::check(u"It ends mid sentence", 3, pages), (Result{3, {Kind::quoteNotFound}}));
    EXPECT_EQ(QuoteCheck::check(u"Again: the effect", 5, pages), (Result{6, Check::movedFrom(5)}));
}

TEST(QuoteCheck, CountsAlphabeticCharactersAndDigits)
{
    // Hindi: a vowel sign is Alphabetic though not a letter; the virama is neither.
    const QString hindi = u"\u0939\u093F\u0928\u094D\u0926\u0940"_s; // 5 alphabetic, 3 letters
    const QList<PageText> pages{{1, hindi + u' ' + hindi + u" 1234567 \u00BD"_s}};
    EXPECT_EQ(QuoteCheck::check(hindi + u' ' + hindi, 1, pages).check.kind, Kind::verified);
    EXPECT_EQ(QuoteCheck::check(hindi, 1, pages).check.kind, Kind::quoteTooShort);
    EXPECT_EQ(QuoteCheck::check(u"1234567", 1, pages).check.kind, Kind::quoteTooShort);
    EXPECT_EQ(QuoteCheck::check(u"1234567 \u00BD", 1, pages).check.kind, Kind::verified); // 1/2 adds two
}

TEST(QuoteCheck, TypographyOfThePageMatchesAPlainQuote)
{
    const QList<PageText> pages{
        {1, u"They called it \u201Cthe e\uFB03cient \u2018\uFB01rst\u2019 pass\u201D, run\u00A0twice over co\u00ADoperative sam-\nples."_s},
        {2, u"The con-\n"_s},
        {3, u"clusion holds across the \u2013 admittedly small \u2013 cohort."_s},
    };
    const struct {
        QString quote;
        qint64 page;
    } cases[] = {
        {u"called it \"the efficient 'first' pass\""_s, 1}, // curly quotes and ligatures
        {u"run twice over"_s, 1},                           // a non-breaking space
        {u"cooperative samples."_s, 1},                     // a soft hyphen and a line-end hyphen
        {u"The conclusion holds"_s, 2},                     // a hyphen over a page break
        {u"across the - admittedly small - cohort"_s, 3},   // dashes
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuoteCheck::check(c.quote, c.page, pages), (Result{c.page, {Kind::verified}})) << c.quote.toStdString();
}

// Clean pages are dirtied the way PDF text comes out: curly quotes, ligatures, odd spaces, soft
// hyphens and words broken at line ends. Quotes taken from the clean text must still verify.
class Dirtier {
public:
    explicit Dirtier(unsigned seed) : random(seed) {}

    QString page(int words)
    {
        static const QStringList vocabulary{
            u"effect"_s, u"first"_s, u"office"_s, u"flow"_s, u"the"_s, u"of"_s, u"sample"_s, u"authors'"_s,
            u"\"robust\""_s, u"'small'"_s, u"findings"_s, u"42"_s, u"reflect"_s, u"coefficient"_s, u"was"_s,
            u"large,"_s, u"and"_s, u"differs."_s, u"caf\u00E9"_s, u"na\u00EFve"_s, u"1.5%"_s, u"within"_s};
        QStringList picked;
        for (int i = 0; i < words; ++i)
            picked.append(vocabulary[pick(vocabulary.size())]);
        return picked.join(u' ');
    }

    QString dirty(const QString &clean)
    {
        QString out;
        for (qsizetype i = 0; i < clean.size(); ++i) {
            const QChar c = clean[i];
            const bool letterNext = i + 1 < clean.size() && clean[i + 1].isLetter();
            if (c == u' ') {
                static const QString spaces[] = {u" "_s, u"\u00A0"_s, u"\n"_s, u"  "_s, u" \t"_s, u"\u2009"_s};
                out += spaces[pick(6)];
            } else if (c == u'"') {
                static const QChar doubles[] = {u'"', u'\u201C', u'\u201D', u'\u201E', u'\u00AB', u'\u00BB'};
                out += doubles[pick(6)];
            } else if (c == u'\'') {
                static const QChar singles[] = {u'\'', u'\u2018', u'\u2019', u'\u201A', u'`', u'\u2032'};
                out += singles[pick(6)];
            } else if (clean.mid(i, 3) == u"ffi" && pick(2)) {
                out += u'\uFB03';
                i += 2;
            } else if (clean.mid(i, 2) == u"fi" && pick(2)) {
                out += u'\uFB01';
                i += 1;
            } else if (clean.mid(i, 2) == u"fl" && pick(2)) {
                out += u'\uFB02';
                i += 1;
            } else {
                out += c;
                if (c.isLetter() && letterNext) {
                    const int r = pick(12);
                    if (r == 0)
                        out += u'\u00AD';
                    else if (r == 1)
                        out += u"-\n"_s;
                    else if (r == 2)
                        out += u"\u00AD\n"_s;
                }
            }
        }
        return out;
    }

    int pick(qsizetype n) { return std::uniform_int_distribution<int>(0, int(n) - 1)(random); }

private:
    std::mt19937 random;
};

TEST(QuoteCheck, GeneratedDirtyPagesStillVerifyCleanQuotes)
{
    Dirtier dirtier(20261216);
    for (int round = 0; round < 60; ++round) {
        QList<PageText> clean, dirty;
        for (qint64 number = 1; number <= 4; ++number) {
            clean.append({number, dirtier.page(40)});
            dirty.append({number, dirtier.dirty(clean.last().text)});
        }
        for (int q = 0; q < 6; ++q) {
            // Every other quote starts near the end of a page and runs onto the next.
            const bool over = q % 2;
            const qsizetype index = dirtier.pick(clean.size() - (over ? 1 : 0));
            QStringList words = clean[index].text.split(u' ');
            const int length = 4 + dirtier.pick(8);
            const int first = over ? words.size() - 1 - dirtier.pick(length - 1) : dirtier.pick(words.size() - length + 1);
            if (over)
                words += clean[index + 1].text.split(u' ');
            const QString quote = words.mid(first, length).join(u' ');
            const qint64 page = clean[index].number;
            const Result result = QuoteCheck::check(quote, page, dirty);
            SCOPED_TRACE(quote.toStdString() + "\nin\n" + dirty[index].text.toStdString());
            EXPECT_EQ(result.page, page);
            EXPECT_EQ(result.check.kind, Kind::verified);
            // Words the page does not hold are never verified.
            EXPECT_NE(QuoteCheck::check(quote + u" zebra"_s, page, dirty).check.kind, Kind::verified);
        }
    }
}

} // namespace
