#include "TestSupport.h"

#include <TavixPDF/PageTreeLabels.h>

#include <gtest/gtest.h>

using namespace PDFBytes;
using PageTree::Item;
using TestPdf::parse;
using namespace Qt::StringLiterals;

using TestPdf::existing;

namespace {

// The ranges as "start dict" texts, one per range.
QStringList rangesOf(const QByteArray &file)
{
    QStringList out;
    for (const PageTree::LabelRange &range : PageTree::labelRanges(Document(file)))
        out.append(QString::number(range.start) + ' ' + QString::fromUtf8(bytes(Value::dictionary(range.dict))));
    return out;
}

TEST(PageTreeLabels, RangesOfTheNumberTree)
{
    struct Case { QByteArray catalog; QList<QByteArray> extra; QStringList ranges; };
    const QList<Case> cases = {
        {"", {}, {"0 <</S /D >>"}},
        {" /PageLabels << >>", {}, {"0 <</S /D >>"}},
        {" /PageLabels 5 0 R", {"(not a dictionary)"}, {"0 <</S /D >>"}},
        {" /PageLabels << /Nums [3 << /S /D >> 0 << /S /r >>] >>", {}, {"0 <</S /r >>", "3 <</S /D >>"}},
        {" /PageLabels << /Nums [2 << /S /r >>] >>", {}, {"0 <</S /D >>", "2 <</S /r >>"}},
        {" /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >> 4] >>", {}, {"0 <</S /r >>", "2 <</S /D >>"}},
        {" /PageLabels << /Nums [-1 << /S /r >> 2.5 << /S /r >> 3 [/S /r] 0 << /P (x) >>] >>", {},
         {"0 <</P (x) >>"}},
        // The array, a value and a kid by reference; ranges with equal starts keep their order.
        {" /PageLabels << /Nums 5 0 R /Kids [6 0 R] >>", {"[1 7 0 R]", "<< /Nums [1 << /S /a >>] >>", "<< /S /R >>"},
         {"0 <</S /D >>", "1 <</S /R >>", "1 <</S /a >>"}},
        // Kids that point back at an ancestor, or twice at one node, are walked once.
        {" /PageLabels 5 0 R", {"<< /Kids [6 0 R 6 0 R] >>", "<< /Nums [0 << /S /r >>] /Kids [5 0 R 6 0 R] >>"},
         {"0 <</S /r >>"}},
    };
    for (const Case &c : cases) {
        QList<QByteArray> bodies = {"<< /Pages 2 0 R" + c.catalog + " >>", "<< >>", "<< >>", "<< >>"};
        bodies << c.extra;
        EXPECT_EQ(rangesOf(TestPdf::file(bodies)), c.ranges) << c.catalog.toStdString();
    }
}

TEST(PageTreeLabels, NumberTreeDepthIsBounded)
{
    // A chain of `levels` nodes, the root included, each the only kid of the one above.
    const auto chain = [](int levels) {
        QList<QByteArray> bodies = {"<< /Pages 2 0 R /PageLabels 3 0 R >>", "<< >>"};
        for (int i = 0; i < levels; ++i)
            bodies << (i + 1 < levels ? "<< /Kids [" + QByteArray::number(4 + i) + " 0 R] >>"
                                      : QByteArray("<< /Nums [0 << /S /r >>] >>"));
        return TestPdf::file(bodies);
    };
    EXPECT_EQ(rangesOf(chain(32)), QStringList{"0 <</S /r >>"});
    try {
        PageTree::labelRanges(Document(chain(33)));
        ADD_FAILURE() << "33 levels were read";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure, Failure::missing("PageLabels"));
    }
    // An unreadable object passes its failure on.
    try {
        PageTree::labelRanges(Document(TestPdf::file({"<< /PageLabels << /Nums 9 0 R >> >>"})));
        ADD_FAILURE() << "a missing object was read";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure, Failure::badObject(9));
    }
}

TEST(PageTreeLabels, LabelOfAPage)
{
    struct Case { QByteArray range; qint64 offset; std::optional<QString> label; };
    const QList<Case> cases = {
        {"<< /S /D /St 5 >>", 0, "5"},
        {"<< /S /D /P (A-) >>", 2, "A-3"},
        {"<< /S /r >>", 3, "iv"},
        {"<< /S /R >>", 3, "IV"},
        {"<< /S /R /St 1994 >>", 0, "MCMXCIV"},
        {"<< /S /R /St 4000 >>", 0, "MMMM"},
        {"<< /S /A >>", 0, "A"},
        {"<< /S /A >>", 25, "Z"},
        {"<< /S /A >>", 26, "AA"},
        {"<< /S /A >>", 27, "BB"},
        {"<< /S /A >>", 52, "AAA"},
        {"<< /S /a /P <FEFF00DF> >>", 1, u"\u00dfb"_s},
        {"<< /S /D /St 0 /P (p) >>", 0, "p?"},
        {"<< /S /A /St -4 >>", 2, "?"},
        {"<< /S /X /P (p) >>", 0, "p"},
        {"<< /S (D) /P (p) >>", 0, "p"},
        {"<< /P (p) >>", 7, "p"},
        {"<< /S /D /St 1.5 >>", 1, "2"}, // a /St that is not an integer counts as 1
        // Numbers and labels a file cannot make reasonably are not made.
        {"<< /S /D /St 9223372036854775807 >>", 0, "9223372036854775807"},
        {"<< /S /D /St 9223372036854775807 >>", 1, std::nullopt},
        {"<< /S /A /St 1000000000 >>", 0, std::nullopt},
        {"<< /S /a /St 106496 >>", 0, QString(4096, u'z')},
        {"<< /S /a /St 106497 >>", 0, std::nullopt},
        {"<< /S /R /St 9223372036854775807 >>", 0, std::nullopt},
        {"<< /S /R /St 4096000 >>", 0, QString(4096, u'M')},
        {"<< /S /R /St 4097000 >>", 0, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PageTree::label(*parse(c.range).dict(), c.offset), c.label) << c.range.toStdString() << " " << c.offset;
}

TEST(PageTreeLabels, ShownAndPlain)
{
    EXPECT_TRUE(PageTree::plain({}));
    EXPECT_TRUE(PageTree::plain({"1", "2", "3"}));
    EXPECT_FALSE(PageTree::plain({"1", "3"}));
    EXPECT_FALSE(PageTree::plain({"01"}));
    EXPECT_EQ(PageTree::shownLabels("not a pdf"), QStringList());
    EXPECT_EQ(PageTree::shownLabels(TestPdf::pagedFile(2)), (QStringList{"1", "2"}));
    EXPECT_EQ(PageTree::shownLabels(TestPdf::pagedFile(3, " /PageLabels << /Nums [1 << /S /r /P (x) >>] >>")),
              (QStringList{"1", "xi", "xii"}));
}

// Labels i, ii, iii, 1, 2, 3, 4.
const QByteArray romanThenDecimal = " /PageLabels << /Nums [0 << /S /r >> 3 << /Type /PageLabel /S /D >>] >>";

TEST(PageTreeLabels, RewriteFollowsTheRanges)
{
    const Document document(TestPdf::pagedFile(7, romanThenDecimal));
    struct Case { QList<Item> plan; QByteArray nums; };
    const QList<Case> cases = {
        {existing({0, 1, 2, 4, 5, 6}), "[0 <</S /r /St 1 >> 3 <</S /D /St 2 >>]"},
        {existing({6, 0, 1, 2, 3, 4, 5}), "[0 <</S /D /St 4 >> 1 <</S /r /St 1 >> 4 <</S /D /St 1 >>]"},
        {existing({2, 1}), "[0 <</S /r /St 3 >> 1 <</S /r /St 2 >>]"},
        {{Item::blank(10, 10), Item::blank(10, 10), Item::existing(3)}, "[0 <<>> 2 <</S /D /St 1 >>]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bytes(Value::list(PageTree::labels(document, c.plan))), c.nums);

    const Document decimal(TestPdf::pagedFile(4, " /PageLabels << /Nums [0 << /S /D /P (p) /St 7 >>] >>"));
    EXPECT_EQ(bytes(Value::list(PageTree::labels(decimal, {Item::existing(0), Item::existing(1), Item::blank(10, 10),
                                                           Item::existing(2), Item::existing(3)}))),
              "[0 <</S /D /P (p) /St 7 >> 2 <<>> 3 <</S /D /P (p) /St 9 >>]");
    // A range without a style keeps its prefix and loses /St.
    const Document prefixOnly(TestPdf::pagedFile(2, " /PageLabels << /Nums [0 << /P (Cover) /St 3 >>] >>"));
    EXPECT_EQ(bytes(Value::list(PageTree::labels(prefixOnly, existing({1, 0})))), "[0 <</P (Cover) >> 1 <</P (Cover) >>]");
}

TEST(PageTreeLabels, RewriteLiterallyWhenTheRangesDoNotReproduceTheLabels)
{
    const Document document(TestPdf::pagedFile(4, " /PageLabels << /Nums [0 << /S /D >>] >>"));
    const QStringList shown = {"A-1", "A-1", "x", u"\U0001F600"_s};
    EXPECT_EQ(bytes(Value::list(PageTree::labels(document,
                                                 {Item::existing(0), Item::existing(1), Item::blank(10, 10),
                                                  Item::existing(3), Item::existing(2)},
                                                 shown))),
              "[0 <</P <FEFF0041002D0031> >> 2 <<>> 3 <</P <FEFFD83DDE00> >> 4 <</P <FEFF0078> >>]");

    // No ranges reproduce a label that is too long to make: the literal rewrite takes over.
    const Document huge(TestPdf::pagedFile(2, " /PageLabels << /Nums [0 << /S /A /St 1000000000 >>] >>"));
    EXPECT_EQ(bytes(Value::list(PageTree::labels(huge, existing({1, 0}), QStringList{"p", "q"}))),
              "[0 <</P <FEFF0071> >> 1 <</P <FEFF0070> >>]");
    // Nor does a first number that overflows on a later page.
    const Document overflow(TestPdf::pagedFile(2, " /PageLabels << /Nums [0 << /S /D /St 9223372036854775807 >>] >>"));
    EXPECT_EQ(bytes(Value::list(PageTree::labels(overflow, existing({1, 0}), QStringList{}))), "[0 <<>>]");
}

TEST(PageTreeLabels, ShownLabelsComeFromTheEngineWhenNotGiven)
{
    const Document document(TestPdf::pagedFile(7, romanThenDecimal));
    EXPECT_EQ(PageTree::shownLabels(document.bytes()), (QStringList{"i", "ii", "iii", "1", "2", "3", "4"}));
    EXPECT_EQ(PageTree::labels(document, existing({0, 3})), PageTree::labels(document, existing({0, 3}),
                                                                              PageTree::shownLabels(document.bytes())));
}

} // namespace
