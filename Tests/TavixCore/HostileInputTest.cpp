/*
 * Feeds the layout analyser impossible geometry, random pages and very large inputs. Since no
 * exact result can be foretold, the checks hold what must be true of any input: ordering keeps the
 * number of segments, headings have a level of at least 1, and the same pages give the same book.
 * The random pages come from a seeded generator, so a failure can be repeated from its seed.
 */
#include "BookText.h"
#include "LayoutFixtures.h"

#include <TavixCore/LayoutAnalyzer.h>

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

// NaN compares false with everything, itself included, so a sort or a minimum built on plain
// comparisons can go wrong when one slips in.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinite = std::numeric_limits<double>::infinity();

// Words of every kind the analyser tests for: captions, numbers, labels, math and scripts.
const QStringList words{u"Figure 1:"_qs, u"Table 2."_qs, u"(3)"_qs, u"x = y"_qs, u"\u2200"_qs, u"Chapter"_qs, u"IV."_qs,
                        u"1)"_qs, u"2.1."_qs, u"References"_qs, u"\u2022"_qs, u"exam-"_qs, u"ple"_qs, u"e\u0301"_qs,
                        u"\U0001F600"_qs, u"(continued)"_qs, u"12"_qs, u"March 2021"_qs, u"the"_qs, u"Text."_qs,
                        u"\u0663"_qs, QString(), u" "_qs, u"\u00A0"_qs, u"\r\n"_qs};

// All draws come from one engine in sequence, so adding or moving a draw changes every later value
// for that seed. The standard leaves the distributions' method open, so a seed repeats its pages
// only with the same standard library.
class Fuzz {
public:
    explicit Fuzz(unsigned seed) : m_random(seed) {}

    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_random); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }

    // Sometimes a value no page would have.
    double odd(double usual)
    {
        // Both ends are included, giving 41 outcomes of which four are odd, so about one value in
        // ten is spoiled and most of the page stays plausible.
        switch (integer(0, 40)) {
        case 0: return notANumber;
        case 1: return -usual;
        case 2: return infinite;
        case 3: return 0;
        default: return usual;
        }
    }

    QString text()
    {
        QStringList out;
        // The count may be 0, and the word list holds empty and blank entries, so a segment can
        // have no visible text.
        for (int n = integer(0, 8); n > 0; --n)
            out.append(words[integer(0, int(words.size()) - 1)]);
        return out.join(u' ');
    }

    PageInput page(qint64 index, int segments, bool aligned)
    {
        PageInput p{index, odd(612), odd(792), {}};
        for (int i = 0; i < segments; ++i) {
            // Aligned pages look like columns of lines; the others are scattered.
            const double size = aligned ? (integer(0, 10) == 0 ? 14 : 10) : real(4, 30);
            // Aligned segments start at 54 or 318 with an indent of 0, 10 or 20. At the usual
            // width of 240 the left column ends at 314 at most, so the gap between the columns
            // stays open.
            const double x = aligned ? (integer(0, 1) ? 54 : 318) + integer(0, 2) * 10 : real(-50, 700);
            // Integer division puts two segments on each line: 0 and 1 at 60, 2 and 3 at 72.
            const double y = aligned ? 60 + 12 * (i / 2) : real(-50, 850);
            // Braces evaluate their values from left to right, which fixes the order of the draws
            // and so the page a seed produces.
            p.segments.append(TextSegment{text(), {odd(x), odd(y), odd(aligned ? 240 : real(0, 300)), odd(size)}, odd(size)});
        }
        return p;
    }

private:
    std::mt19937 m_random;
};

} // namespace

TEST(HostileInput, OddValuesEndWithABook)
{
    const QList<PageInput> pages{
        PageInput{0, notANumber, -5, {seg(QString(), notANumber, notANumber, notANumber, notANumber, notANumber), seg(u"x"_qs, -10, -10, -20, -5, -3)}},
        PageInput{0, 0, 0, {seg(u"Figure 1:"_qs, 0, 0, 0, 0, 0), seg(u"Figure 2:"_qs, 0, 0, 0, 0, 0)}},
        PageInput{-7, infinite, infinite, {seg(u"(1)"_qs, infinite, -infinite, infinite, infinite, infinite), seg(u"x = y"_qs, -infinite, infinite, notANumber, 1, 0)}},
        PageInput{std::numeric_limits<qint64>::max(), 600, 800, {seg(u"12"_qs, 300, 780, 10, 10)}},
        PageInput{std::numeric_limits<qint64>::min(), 600, 800, {}},
    };
    // The page indexes include a negative one and both limits of the type, out of order, so the
    // analyser cannot rely on rising indexes or on index + 1 fitting.
    const Book book = LayoutAnalyzer::book(pages);
    for (const Block &b : book.blocks)
        EXPECT_FALSE(b.kind.isHeading() && b.kind.asHeading()->level < 1);
    EXPECT_EQ(LayoutAnalyzer::order(pages[0].segments).size(), 2);
    EXPECT_EQ(LayoutAnalyzer::order(pages[2].segments).size(), 2);
}

TEST(HostileInput, RandomGeometry)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        Fuzz fuzz(seed);
        // Indexes are drawn from 0 to 8, so pages may repeat an index or come out of order.
        QList<PageInput> pages;
        for (int p = fuzz.integer(1, 6); p > 0; --p)
            pages.append(fuzz.page(fuzz.integer(0, 8), fuzz.integer(0, 60), fuzz.integer(0, 1)));
        const Book book = LayoutAnalyzer::book(pages);
        // Same pages, same book (compared as text: a NaN in a box makes records unequal).
        EXPECT_EQ(describe(book), describe(LayoutAnalyzer::book(pages))) << "seed " << seed;
        for (const PageInput &page : pages) {
            const QList<TextSegment> ordered = LayoutAnalyzer::order(page.segments);
            EXPECT_EQ(ordered.size(), page.segments.size()) << "seed " << seed;
        }
    }
}

TEST(HostileInput, TwentyThousandSegmentsOnOnePage)
{
    Fuzz fuzz(7);
    const PageInput scattered = fuzz.page(0, 20000, false);
    EXPECT_EQ(LayoutAnalyzer::order(scattered.segments).size(), 20000);
    // The book is thrown away; what counts is that the analyser finishes with so many segments.
    LayoutAnalyzer::book({scattered});
    // Two segments share a line, so these 20000 run to 10000 lines, far past the bottom of the
    // page.
    const PageInput lines = fuzz.page(0, 20000, true);
    LayoutAnalyzer::book({lines});
}

TEST(HostileInput, AThousandPages)
{
    Fuzz fuzz(11);
    QList<PageInput> pages;
    for (int p = 0; p < 1000; ++p)
        pages.append(fuzz.page(p, 40, true));
    const Book book = LayoutAnalyzer::book(pages);
    EXPECT_FALSE(book.blocks.isEmpty());
}
