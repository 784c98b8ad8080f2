/*
 * Runs finish() and levels() on hand-made drafts, so each rule for finding, joining and ranking
 * headings can be tried without laying out a page. A draft carries its block, font size, page and
 * layout flags; the helpers build the common kinds and tests set rarer flags themselves. Each call
 * to finish() passes 10 as the body size, so every other size is to be read against 10. Results
 * are mostly compared as an outline of levels and texts, which shows lost, split or demoted blocks
 * at once.
 */
#include "LayoutFixtures.h"

#include <TavixCore/Headings.h>

#include <gtest/gtest.h>

using namespace Layout;

namespace {

// Level 0 is only a placeholder; the real level is worked out later from size and numbering, and
// the expected levels start at 1.
Draft heading(const QString &text, qint64 page, double size)
{
    return Draft{Block{BlockKind::heading(0), text, page, {}}, size, page};
}

// The default size equals the body size given to finish(), so such a draft can become a heading
// only through its wording, flags or neighbours, not its size.
Draft para(const QString &text, qint64 page, double size = 10)
{
    return Draft{Block{BlockKind::paragraph(), text, page, {}}, size, page};
}

// The block stays a paragraph here. A test that expects a heading from it therefore shows that
// finish() promoted it.
Draft lone(const QString &text, qint64 page, double size = 10)
{
    Draft d = para(text, page, size);
    d.oneLine = d.lone = true;
    return d;
}

// Built on lone(), so a centred draft also has oneLine and lone set; a test cannot get the
// centring without them through this helper.
Draft centred(const QString &text, qint64 page, double size = 10)
{
    Draft d = lone(text, page, size);
    d.centredAlone = true;
    return d;
}

Draft setIn(const QString &text, qint64 page)
{
    Draft d = para(text, page);
    d.setIn = true;
    return d;
}

// Pages, turns and the book's title are left out, so tests that care about those must check them
// separately.
QStringList outline(const Book &book)
{
    QStringList out;
    for (const Block &b : book.blocks)
        out.append((b.kind.asHeading() ? u"h%1 "_qs.arg(b.kind.asHeading()->level) : u"p "_qs) + b.text);
    return out;
}

// The closing full stop matters: isHeadingShaped refuses "Results and discussion." for ending that
// way, and body text should not pass for a heading.
const QString body = u"Body text of the section."_qs;

} // namespace

TEST(Headings, ChapterLabelsJoinTheirHeadings)
{
    struct Case { const char *name; QList<Draft> drafts; QStringList headings; };
    // Size decides whether a paragraph label joins: "Chapter 3" at 10 joins a heading at 14, but
    // at 13.8 it stays apart, and a centred "7" at 10 does not join one at 10.2. A bare number
    // that is itself a heading may be the same size, but must open its page. Worded labels join
    // with a colon, bare numbers with a space, and capitals are recast, as in "Chapter Three:
    // Methods".
    const Case cases[] = {
        {"capital label", {para(u"CHAPTER THREE"_qs, 2), heading(u"Methods"_qs, 2, 14), para(body, 2)},
         {u"Chapter Three: Methods"_qs}},
        {"label with a full stop", {para(u"Chapter 3."_qs, 2), heading(u"Methods"_qs, 2, 14), para(body, 2)},
         {u"Chapter 3: Methods"_qs}},
        {"sizes too close", {para(u"Chapter 3"_qs, 2, 13.8), heading(u"Methods"_qs, 2, 14), para(body, 2)},
         {u"Methods"_qs}},
        {"bare number heading", {para(body, 1), heading(u"7"_qs, 2, 10), heading(u"Conclusions"_qs, 2, 10), para(body, 2)},
         {u"7 Conclusions"_qs}},
        {"bare number not opening its page",
         {para(body, 2), heading(u"7"_qs, 2, 14), heading(u"Conclusions"_qs, 2, 14), para(body, 2)},
         {u"7"_qs, u"Conclusions"_qs}},
        {"centred number paragraph", {para(body, 1), centred(u"7"_qs, 2), heading(u"Conclusions"_qs, 2, 14)},
         {u"7 Conclusions"_qs}},
        {"centred number, heading no larger", {para(body, 1), centred(u"7"_qs, 2), heading(u"Conclusions"_qs, 2, 10.2), para(body, 2)},
         {u"Conclusions"_qs}},
        {"part above chapter above heading",
         {para(body, 1), heading(u"Part II"_qs, 2, 12), para(u"Chapter 4"_qs, 2, 12), heading(u"Results"_qs, 2, 16)},
         {u"Part II: Chapter 4: Results"_qs}},
    };
    // A title page first, so that none of these headings becomes the (enlarged) title.
    const QList<Draft> titlePage{heading(u"The Book"_qs, 0, 24), para(body, 0)};
    // The title page always contributes the first heading, "The Book", so mid(1) leaves just the
    // headings made from the row's own drafts.
    for (const Case &c : cases)
        EXPECT_EQ(finish(titlePage + c.drafts, 10).headings().mid(1), c.headings) << c.name;
}

TEST(Headings, TitlePage)
{
    // Everything after the title is a heading of size 14, so size cannot tell the name and the
    // date from the real section. They have to be demoted by the scan that follows the title.
    const QList<Draft> page0{heading(u"Deep Nets"_qs, 0, 20), heading(u"Jane Roe"_qs, 0, 14), heading(u"March 2021"_qs, 0, 14),
                             heading(u"1 Introduction"_qs, 0, 14), para(body, 0)};
    const Book book = finish(page0, 10);
    EXPECT_EQ(book.title, u"Deep Nets"_qs);
    EXPECT_EQ(outline(book), (QStringList{u"h1 Deep Nets"_qs, u"p Jane Roe"_qs, u"p March 2021"_qs,
                                          u"h2 1 Introduction"_qs, u"p "_qs + body}));

    // Without the date the scan stops at the numbered heading.
    QList<Draft> noDate = page0;
    // Index 2 is the date. With it gone, "1 Introduction" is the only thing left to stop the
    // demotion, and its number does so.
    noDate.removeAt(2);
    EXPECT_EQ(outline(finish(noDate, 10)).mid(0, 3),
              (QStringList{u"h1 Deep Nets"_qs, u"p Jane Roe"_qs, u"h2 1 Introduction"_qs}));
    // A date ends the scan: what follows stays a heading.
    QList<Draft> afterDate = page0;
    // Index 3 swaps the numbered heading for an unnumbered one, so now only the date can end the
    // scan. No block is joined or split, which is why the same index finds it in the outline.
    afterDate[3] = heading(u"Overview"_qs, 0, 14);
    EXPECT_EQ(outline(finish(afterDate, 10))[3], u"h2 Overview"_qs);
}

TEST(Headings, TitleLosesItsChapterLabel)
{
    // The label is dropped from the book's title only; the heading block keeps "Chapter 3:
    // Methods", so title and first heading may differ.
    const Book book = finish({para(u"Chapter 3"_qs, 0), heading(u"Methods"_qs, 0, 16), para(body, 0)}, 10);
    EXPECT_EQ(book.title, u"Methods"_qs);
    EXPECT_EQ(book.headings(), QStringList{u"Chapter 3: Methods"_qs});
}

TEST(Headings, RivalsOfTheFirstPagesHeading)
{
    // Another heading as large elsewhere: accepted only on a page without body text.
    const QList<Draft> titlePage{heading(u"Big Title"_qs, 0, 18), heading(u"Chapter Heading"_qs, 1, 18), para(body, 1)};
    // Page 0 holds nothing but its heading, so the equal size of "Chapter Heading" on the next
    // page does not disqualify it.
    EXPECT_EQ(finish(titlePage, 10).title, u"Big Title"_qs);
    const QList<Draft> withBody{heading(u"Big Title"_qs, 0, 18), para(body, 0), heading(u"Chapter Heading"_qs, 1, 18), para(body, 1)};
    EXPECT_EQ(finish(withBody, 10).title, u"Big Title"_qs); // fallback: the first heading
    // Known section names before it are passed over; a paragraph before it is not.
    const QList<Draft> knownFirst{heading(u"Abstract"_qs, 0, 18), heading(u"Introduction"_qs, 1, 18), para(body, 1)};
    // "Abstract" comes first and is just as large, yet it is skipped and the title comes from the
    // following page.
    EXPECT_EQ(finish(knownFirst, 10).title, u"Introduction"_qs);
    const QList<Draft> textFirst{heading(u"Abstract"_qs, 0, 18), para(body, 0), heading(u"Introduction"_qs, 1, 18), para(body, 1)};
    // Body text after "Abstract" ends the search, so the book has no title at all rather than a
    // poor guess.
    EXPECT_EQ(finish(textFirst, 10).title, std::nullopt);
    const QList<Draft> paragraphFirst{para(body, 0), heading(u"Abstract"_qs, 0, 18), heading(u"Introduction"_qs, 1, 18)};
    EXPECT_EQ(finish(paragraphFirst, 10).title, std::nullopt);
    // With no drafts there is no first heading to examine, and the result must equal a default
    // book.
    EXPECT_EQ(finish({}, 10), Book{});
}

TEST(Headings, NumberedAcademicSections)
{
    Draft motivation = setIn(u"1) Motivation: We begin with the problem."_qs, 1);
    motivation.wrapsBack = true;
    // The wrapsBack flag is set here as on the accepted items, so the refusal rests on the number:
    // after 1) the next item has to be 2).
    Draft skipped = setIn(u"3) Skipped: Not the next number."_qs, 1);
    skipped.wrapsBack = true;
    // Item 1) is accepted a second time because "B. Scope" came before it and started a new count.
    Draft restart = setIn(u"1) Again: Counting starts over."_qs, 1);
    restart.wrapsBack = true;
    // Sections, subsections and items are all at body size, so levels 2, 3 and 4 come from the
    // numbering styles I., A. and 1). Splitting two run-in heads turns these eight drafts into ten
    // blocks.
    const QList<Draft> drafts{heading(u"A Paper"_qs, 0, 18), para(body, 0),
                              centred(u"I. INTRODUCTION"_qs, 1), lone(u"A. Background"_qs, 1), motivation, skipped,
                              lone(u"B. Scope"_qs, 1), restart};
    const Book book = finish(drafts, 10);
    EXPECT_EQ(outline(book), (QStringList{u"h1 A Paper"_qs, u"p "_qs + body, u"h2 I. INTRODUCTION"_qs, u"h3 A. Background"_qs,
                                          u"h4 1) Motivation"_qs, u"p We begin with the problem."_qs,
                                          u"p 3) Skipped: Not the next number."_qs, u"h3 B. Scope"_qs,
                                          u"h4 1) Again"_qs, u"p Counting starts over."_qs}));
}

TEST(Headings, CentredBodySizeSectionsAndAmsRunInHeads)
{
    // The head is split off because section 2 is open and 2.1 is its first subsection; the rest of
    // the text becomes a paragraph of its own.
    Draft data = para(u"2.1. Data. We collected it."_qs, 1);
    data.startsFlush = true;
    // It has the same flag and form as 2.1, but 2.2 has not been seen, so the whole paragraph
    // stays in one piece.
    Draft early = para(u"2.3. Later. Not yet."_qs, 1);
    early.startsFlush = true;
    const QList<Draft> drafts{para(body, 0), centred(u"2. Methods"_qs, 1), setIn(u"We describe the methods."_qs, 1), data, early};
    EXPECT_EQ(outline(finish(drafts, 10)),
              (QStringList{u"p "_qs + body, u"h1 2. Methods"_qs, u"p We describe the methods."_qs, u"h2 2.1. Data"_qs,
                           u"p We collected it."_qs, u"p 2.3. Later. Not yet."_qs}));
}

TEST(Headings, CentredCapitalSectionsUnderALargeTitle)
{
    // A large title is a heading of the document's own: the centred numbered capitals still
    // count as sections, and their run-in subsections, flush in a leaf without indents, split.
    const QList<Draft> drafts{heading(u"The Package"_qs, 0, 14), centred(u"2. USAGE"_qs, 0), para(body, 0),
                              para(u"2.1. Loading. Load it first."_qs, 0), centred(u"3. Methods"_qs, 0), para(body, 0),
                              centred(u"4. NOTES"_qs, 0, 12), para(body, 0), lone(u"5. RESULTS"_qs, 0), para(body, 0)};
    // Each refused line lacks something "2. USAGE" has: "3. Methods" is not in capitals, "4.
    // NOTES" is at 12 instead of body size, and "5. RESULTS" is not centred. The 2.1 paragraph
    // splits without startsFlush, which the same kind of head had in the test before.
    EXPECT_EQ(outline(finish(drafts, 10)),
              (QStringList{u"h1 The Package"_qs, u"h2 2. USAGE"_qs, u"p "_qs + body, u"h3 2.1. Loading"_qs,
                           u"p Load it first."_qs, u"p 3. Methods"_qs, u"p "_qs + body, u"p 4. NOTES"_qs,
                           u"p "_qs + body, u"p 5. RESULTS"_qs, u"p "_qs + body}));
}

TEST(Headings, HeadsStandingOverTheirParagraph)
{
    Draft head = lone(u"4.2 Data Sets"_qs, 0);
    head.standsOver = true;
    // The flag alone is not enough. The formula stands over a paragraph just as the real head
    // does, but its equals sign keeps it from reading as a head line.
    Draft formula = lone(u"A = B"_qs, 0);
    formula.standsOver = true;
    const QList<Draft> drafts{heading(u"The Paper"_qs, 0, 14), head, para(body, 0), formula, para(body, 0)};
    EXPECT_EQ(outline(finish(drafts, 10)), (QStringList{u"h1 The Paper"_qs, u"h2 4.2 Data Sets"_qs, u"p "_qs + body,
                                                        u"p A = B"_qs, u"p "_qs + body}));
}

TEST(Headings, RunInHeadAcrossAPageTurn)
{
    Draft d = para(u"2.1. Data. We collected it over two pages."_qs, 1);
    d.startsFlush = true;
    // Each turn is an offset into the block's text and the page that starts there. The text kept
    // after the head begins at 11, so 14 must become 3 and 30 must become 19; left as they were,
    // the page changes would fall too late.
    d.block.turns = {{14, 2}, {30, 3}};
    // The section and its indented paragraph come first because 2.1 is split only inside an open
    // section 2.
    const Book book = finish({para(body, 0), centred(u"2. Methods"_qs, 1), setIn(u"Intro."_qs, 1), d}, 10);
    const Block &rest = book.blocks.last();
    EXPECT_EQ(rest.text, u"We collected it over two pages."_qs);
    EXPECT_EQ(rest.page, 1); // the cut (at 11) comes before the first turn
    EXPECT_EQ(rest.turns, (QList<PageTurn>{{3, 2}, {19, 3}}));
    // The block before the last is the head. It ends before the first turn at 14, so it must not
    // inherit any turn.
    EXPECT_TRUE(book.blocks[book.blocks.size() - 2].turns.isEmpty());
}

TEST(Headings, KnownSectionNames)
{
    // Only the bare name counts: "References:" and "1 References" have the same size and page but
    // stay paragraphs.
    const QList<Draft> drafts{heading(u"Title"_qs, 0, 20), para(body, 0), heading(u"Methods"_qs, 1, 14), para(body, 1),
                              para(u"References"_qs, 2), para(u"References:"_qs, 2), para(u"1 References"_qs, 2)};
    const Book book = finish(drafts, 10);
    EXPECT_EQ(book.headings(), (QStringList{u"Title"_qs, u"Methods"_qs, u"References"_qs}));
    // "References" is set at 10, yet it takes level 2 like "Methods" at 14 instead of a lower rank
    // of its own. Nothing is split or joined, so index 4 is still its draft.
    EXPECT_EQ(book.blocks[4].kind, BlockKind::heading(2)); // the size of Methods
}

TEST(Headings, LoneLinePasses)
{
    struct Case { const char *name; QList<Draft> drafts; bool heading; };
    // Size and numbering are separate ways in. At 10.8 a lone line is promoted, but at 1.12 times
    // the body size it is not, so that bound is exclusive. At body size, a number of three parts
    // is enough where two are not, unless the line is centred. Two rows refuse a line by its
    // surroundings: directly under the title, or in a book without any heading.
    const Case cases[] = {
        {"slightly larger lone line", {heading(u"Title"_qs, 0, 20), para(body, 0), lone(u"Related work"_qs, 1, 10.8), para(body, 1)}, true},
        {"at 1.12 × body", {heading(u"Title"_qs, 0, 20), para(body, 0), lone(u"Related work"_qs, 1, 1.12 * 10), para(body, 1)}, false},
        {"under the title", {heading(u"Title"_qs, 0, 20), lone(u"Related work"_qs, 0, 10.8), para(body, 0)}, false},
        {"deeply numbered", {heading(u"Title"_qs, 0, 20), para(body, 0), lone(u"1.2.3 Scope of work"_qs, 1), para(body, 1)}, true},
        {"two parts only", {heading(u"Title"_qs, 0, 20), para(body, 0), lone(u"1.2 Scope"_qs, 1), para(body, 1)}, false},
        {"centred numbered line", {heading(u"Title"_qs, 0, 20), para(body, 0), centred(u"3 Results"_qs, 1), setIn(body, 1)}, true},
        {"no heading at all", {para(body, 0), lone(u"1.2.3 Scope of work"_qs, 1), para(body, 1)}, false},
    };
    for (const Case &c : cases) {
        const Book book = finish(c.drafts, 10);
        // The line under test is third in most rows but second in "under the title" and "no
        // heading at all", so both places are looked up. The other of the two is always body text.
        const bool found = book.headings().contains(c.drafts[2].block.text) || book.headings().contains(c.drafts[1].block.text);
        EXPECT_EQ(found && !(c.drafts[1].block.kind.isHeading()), c.heading) << c.name;
    }
}

TEST(HeadingLevels, RanksOfSizeAndNumbering)
{
    // Paragraphs are written as 0, which cannot be confused with a heading because the expected
    // heading levels start at 1.
    auto levelsOf = [](const QList<Draft> &drafts) {
        QList<qint64> out;
        for (const Block &b : levels(drafts))
            out.append(b.kind.asHeading() ? b.kind.asHeading()->level : 0);
        return out;
    };
    struct Case { const char *name; QList<Draft> drafts; QList<qint64> levels; };
    // Sizes rank first, in half-point steps: 11.8 and 12.1 both round to 12 and share level 1,
    // while 11.74 rounds to 11.5 and drops to 2. Numbering then corrects equal sizes, so 1.1 goes
    // below 1. A parent smaller than its child is lifted above it, and "Other", of the parent's
    // size, comes out at 1 too. An unnumbered heading counts as parent of 1.1 only if it opens its
    // page. Six sizes still end at level 5.
    const Case cases[] = {
        {"sizes", {heading(u"A"_qs, 0, 18), heading(u"B"_qs, 0, 14), para(body, 0), heading(u"C"_qs, 0, 12)}, {1, 2, 0, 3}},
        {"never below five",
         {heading(u"a"_qs, 0, 20), heading(u"b"_qs, 0, 18), heading(u"c"_qs, 0, 16), heading(u"d"_qs, 0, 14),
          heading(u"e"_qs, 0, 12), heading(u"f"_qs, 0, 11)},
         {1, 2, 3, 4, 5, 5}},
        {"subsection of the same size", {heading(u"1 Methods"_qs, 0, 12), heading(u"1.1 Data"_qs, 0, 12)}, {1, 2}},
        {"part above chapter", {heading(u"Part I"_qs, 0, 14), heading(u"Chapter 1"_qs, 0, 14)}, {1, 2}},
        {"parent lifted to its child",
         {heading(u"2 Methods"_qs, 0, 12), heading(u"2.1 Data"_qs, 0, 14), heading(u"Other"_qs, 1, 12)}, {1, 2, 1}},
        {"unnumbered parent opening its page",
         {para(body, 0), heading(u"Introduction"_qs, 1, 12), heading(u"1.1 Scope"_qs, 1, 12)}, {0, 1, 2}},
        {"unnumbered heading inside a page",
         {para(body, 1), heading(u"Introduction"_qs, 1, 12), heading(u"1.1 Scope"_qs, 1, 12)}, {0, 1, 1}},
        {"half-point bins", {heading(u"a"_qs, 0, 11.8), heading(u"b"_qs, 0, 12.1), heading(u"c"_qs, 0, 11.74)}, {1, 1, 2}},
        {"a capital letter is no parent", {heading(u"A Study of Light"_qs, 0, 12), heading(u"B Other"_qs, 0, 12)}, {1, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(levelsOf(c.drafts), c.levels) << c.name;
    EXPECT_TRUE(levels({}).isEmpty());
    // Paragraphs must pass through unchanged, in text and page as well as kind.
    EXPECT_EQ(levels({para(body, 0)}), (QList<Block>{para(body, 0).block}));
}
