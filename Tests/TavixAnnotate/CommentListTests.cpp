// The comment list: roots and their replies page by page, quotes under markup, labels, the filter.
#include "AnnotateTestSupport.h"

#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationThreads.h>
#include <TavixAnnotate/CommentList.h>

#include <gtest/gtest.h>

namespace {

// A document together with an editor over it. `doc` is declared before `editor` because the
// editor's initialiser uses it. When `bytes` is not empty, `name` is ignored and the threads start
// out without having read a file; otherwise the fixture is used twice, once for the document and
// once for its threads.
struct Opened {
    PdfDocument doc;
    AnnotationEditor editor;
    explicit Opened(const char *name, const QByteArray &bytes = {})
        : doc(bytes.isEmpty() ? openFixture(name) : PdfDocument::fromBytes(bytes)),
          editor(doc,
                 bytes.isEmpty() ? std::make_shared<AnnotationThreads>(doc, fixture(name))
                                 : std::make_shared<AnnotationThreads>(),
                 QStringLiteral("Ada"), testClock())
    {
    }
    QList<CommentSection> sections(const QString &filter = {}) const { return CommentList::sections(editor, filter); }
};

// Each row as depth, then text, e.g. "1 reply 1".
QStringList outline(const QList<CommentSection> &sections)
{
    // Section boundaries are lost in the flat list, so tests that care about pages check
    // `pageIndex` or `label` separately.
    QStringList out;
    for (const CommentSection &s : sections)
        for (const CommentRow &row : s.rows)
            out.append(QString::number(row.depth) + u' ' + row.text);
    return out;
}

// A note with `text` added to page `page` of an open document.
PdfAnnotationObject addNote(const PdfDocument &doc, int page, const QString &text)
{
    // A created annotation belongs to no page until `addTo`. The page index counts from zero, so 5
    // is the sixth page.
    PdfAnnotationObject note = PdfAnnotationObject::create(doc, "Text");
    note.setRect(QRectF(20, 20, 20, 20));
    note.setContents(text);
    note.addTo(doc.page(page));
    return note;
}

} // namespace

TEST(CommentList, RootsFollowedByTheirRepliesDepthFirst)
{
    const Opened replies("replies.pdf");
    const QList<CommentSection> sections = replies.sections();
    // Page 4's two notes answer each other: neither is a root. A link to another page is none, and
    // page 2's links could not be read: their replies are roots.
    QList<int> pages;
    // Indexes 3 and 4 are missing from the expected list: a page without a root gives no section
    // at all, not an empty one.
    for (const CommentSection &s : sections)
        pages.append(s.pageIndex);
    EXPECT_EQ(pages, QList<int>({0, 1, 2, 5}));
    EXPECT_EQ(sections[3].label, QStringLiteral("Page 6"));
    QStringList last;
    for (const CommentRow &row : sections[3].rows)
        last.append(QString::number(row.depth) + u' ' + row.text);
    // Depth first means that "reply 1a", the answer to "reply 1", comes before "reply 2", although
    // "reply 2" is nearer the root.
    EXPECT_EQ(last, QStringList({"0 root", "1 reply 1", "2 reply 1a", "1 reply 2"}));
    const CommentRow &deep = sections[3].rows[2];
    // `root` names the top of the thread and not the direct parent: row 2 answers row 1, yet its
    // root is row 0.
    EXPECT_EQ(deep.root, sections[3].rows[0].annotation);
    EXPECT_EQ(deep.pageIndex, 5);
    EXPECT_TRUE(deep.isReply());
    EXPECT_EQ(deep.kind(), AnnotationKind::note);
    EXPECT_EQ(sections[3].rows[0].kind(), AnnotationKind::rectangle);
    EXPECT_EQ(CommentList::threadCount(replies.editor), 11);
}

TEST(CommentList, RowsOfAnnotationsPdf)
{
    const Opened opened("annotations.pdf");
    const QList<CommentSection> sections = opened.sections();
    ASSERT_EQ(sections.size(), 1);
    // No Link, Popup or Widget; the hidden square is still a comment.
    QStringList types;
    for (const CommentRow &row : sections[0].rows)
        types.append(QString::number(row.depth) + u' ' + row.type);
    // The "1 Text" row stands directly after the highlight it answers, and the other five rows are
    // roots.
    EXPECT_EQ(types, QStringList({"0 Text", "0 Highlight", "1 Text", "0 Ink", "0 Line", "0 Square"}));
    const CommentRow &highlight = sections[0].rows[1];
    EXPECT_EQ(highlight.quote, QStringLiteral("This sentence"));
    EXPECT_EQ(highlight.author, QStringLiteral("Reviewer"));
    EXPECT_EQ(highlight.date, QDateTime(QDate(2024, 2, 3), QTime(9, 11, 12), Qt::UTC));
    // Row 2 is the reply. A missing quote or date is `nullopt`, not an empty string or an invalid
    // date.
    EXPECT_EQ(sections[0].rows[2].quote, std::nullopt);
    EXPECT_EQ(sections[0].rows[3].date, std::nullopt);
    // Threads are counted, not rows: six rows less the one reply make five.
    EXPECT_EQ(CommentList::threadCount(opened.editor), 5);
}

TEST(CommentList, MarkupFromOtherPrograms)
{
    const Opened opened("comments.pdf");
    const QList<CommentSection> sections = opened.sections();
    ASSERT_EQ(sections.size(), 2);
    const QList<CommentRow> &rows = sections[0].rows;
    // Stops the test here on a wrong count, since the loop below indexes `rows` without a check.
    ASSERT_EQ(rows.size(), 8);
    // `kind` is `nullopt` for a subtype that has no `AnnotationKind`, such as Squiggly or Caret,
    // while `type` still holds the subtype's name. A null `quote` stands for a row that must have
    // no quote, which is not the same as an empty one.
    const struct {
        const char *type;
        std::optional<AnnotationKind> kind;
        const char *text, *quote;
        int depth;
    } expected[] = {
        // Two lines, one with a double space: every run of white space is one space.
        {"Highlight", AnnotationKind::highlight, "Two lines",
         "This line has two spaces between words and continues on the next line.", 0},
        {"Squiggly", std::nullopt, "", "Squiggly words", 0},
        // Six points: only the first four count.
        {"Highlight", AnnotationKind::highlight, "", "Six points", 0},
        // No points: the bounds.
        {"Underline", AnnotationKind::underline, "", "Bounds only", 0},
        {"FreeText", std::nullopt, "", nullptr, 0},
        {"Caret", std::nullopt, "Insert a comma", nullptr, 0},
        // A reply never has a quote, even when it is a highlight.
        {"Highlight", AnnotationKind::highlight, "A highlight answering", nullptr, 1},
        // An arrow is a line.
        {"Line", AnnotationKind::line, "An arrow", nullptr, 0},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].type, QLatin1String(expected[i].type));
        EXPECT_EQ(rows[i].kind(), expected[i].kind);
        EXPECT_EQ(rows[i].text, QLatin1String(expected[i].text));
        EXPECT_EQ(rows[i].quote, expected[i].quote ? std::optional<QString>(QLatin1String(expected[i].quote)) : std::nullopt);
        EXPECT_EQ(rows[i].depth, expected[i].depth);
    }
}

TEST(CommentList, RepliesStopAtDepth63)
{
    const Opened opened("comments.pdf");
    const CommentSection deep = opened.sections()[1];
    // Depths 0 to 63 make 64 rows, so the thread is a single chain with one row at each depth.
    ASSERT_EQ(deep.rows.size(), 64);
    EXPECT_EQ(deep.rows.back().depth, 63);
    EXPECT_EQ(deep.rows.back().text, QStringLiteral("depth 63"));
    // However deep the row, its root is still the first row of the chain.
    EXPECT_EQ(deep.rows.back().root, deep.rows.front().annotation);
}

TEST(CommentList, FilterKeepsWholeThreadsIgnoringCaseAndDiacritics)
{
    const Opened opened("comments.pdf");
    const Opened replies("replies.pdf");
    // `rows` is the outline expected after filtering. The blank filter is compared with the
    // unfiltered outline, so white space alone must count as no filter. A "0 " entry is a row with
    // empty text that was found through its author or its quote. In the last case the match at
    // depth 2 keeps the whole thread, including "reply 2", which does not match.
    const struct {
        const Opened *doc;
        const char *filter;
        QStringList rows;
    } cases[] = {
        {&opened, " \n ", outline(opened.sections())},
        {&opened, "cafe", {"0 "}},                     // the author Café Reader
        {&opened, "SQUIGGLY WORDS", {"0 "}},           // the quote only
        {&opened, "answering", {"0 Insert a comma", "1 A highlight answering"}}, // a reply brings its root
        {&opened, "other app", {"0 Two lines", "0 Insert a comma", "1 A highlight answering"}},
        {&opened, "nothing like this", {}},
        {&replies, "reply 1A", {"0 root", "1 reply 1", "2 reply 1a", "1 reply 2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(outline(c.doc->sections(QString::fromUtf8(c.filter))), c.rows);
    }
}

TEST(CommentList, SectionsInPageOrderWithTheirLabels)
{
    const Opened opened("labels-outline.pdf");
    // The notes go in out of page order, so the sections can only come out as 2, 5 if they follow
    // the pages. Within page index 2 the two notes keep the order in which they were added.
    addNote(opened.doc, 5, QStringLiteral("on A-3"));
    addNote(opened.doc, 2, QStringLiteral("on iii"));
    addNote(opened.doc, 2, QStringLiteral("Caf\u00E9 au lait"));
    const QList<CommentSection> sections = opened.sections();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].pageIndex, 2);
    EXPECT_EQ(sections[0].label, QStringLiteral("Page iii (3)"));
    EXPECT_EQ(sections[1].label, QStringLiteral("Page A-3 (6)"));
    EXPECT_EQ(outline(sections), QStringList({"0 on iii", "0 Caf\u00E9 au lait", "0 on A-3"}));
    // Folding applies to both sides: here the filter lacks the accent that the text has, and in
    // the next check the filter carries it too.
    EXPECT_EQ(outline(opened.sections(QStringLiteral("CAFE"))), QStringList({"0 Caf\u00E9 au lait"}));
    EXPECT_EQ(outline(opened.sections(QStringLiteral("\u00E9 AU"))), QStringList({"0 Caf\u00E9 au lait"}));

    // The page number is added in brackets only when the label differs from it as text. At index 3
    // the number is 4, so "4" gives "Page 4", while "04" gives "Page 04 (4)" although its value is
    // the same. An empty label falls back to the number.
    const struct {
        const char *label;
        int index;
        const char *heading;
    } labels[] = {{"iv", 3, "Page iv (4)"}, {"4", 3, "Page 4"}, {"", 3, "Page 4"}, {"04", 3, "Page 04 (4)"}};
    for (const auto &l : labels)
        EXPECT_EQ(CommentList::label(QLatin1String(l.label), l.index), QLatin1String(l.heading));
}

TEST(CommentList, TextsTrimmedAndRepliesAddedSinceOpening)
{
    // Built from bytes, so the threads have read nothing from a file; the reply below can be
    // listed only because it was made through the editor.
    Opened opened("", makePdf({"", ""}));
    const PdfAnnotationObject root = addNote(opened.doc, 1, QStringLiteral("  first\nsecond \n"));
    ASSERT_TRUE(opened.editor.reply(root, QStringLiteral("\u00C9 later")));
    // Only the reply contains this filter, with É matching e, and it brings its root along.
    const QList<CommentSection> sections = opened.sections(QStringLiteral("e LATER"));
    // White space is trimmed at both ends of the text, but the line break inside it stays.
    EXPECT_EQ(outline(sections), QStringList({"0 first\nsecond", "1 \u00C9 later"}));
    EXPECT_EQ(sections[0].label, QStringLiteral("Page 2"));
    EXPECT_EQ(CommentList::threadCount(opened.editor), 1);
}
