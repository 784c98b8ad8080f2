#include "BookText.h"
#include "LayoutFixtures.h"
#include "SegmentJson.h"

#include <TavixCore/LayoutAnalyzer.h>

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString fixture(const QString &name) { return QStringLiteral(LW_FIXTURES "/layout/") + name; }

Book bookOf(const QString &name)
{
    QString error;
    const auto pages = SegmentJson::readPagesFile(fixture(name), &error);
    EXPECT_TRUE(pages) << error.toStdString();
    return pages ? LayoutAnalyzer::book(*pages) : Book{};
}

QString golden(const QString &name)
{
    QFile file(fixture(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The documents and their books are made by Tests/Fixtures/layout/make-documents.py; a changed
// book shows as a line-by-line difference.
TEST(Pipeline, GoldenBooks)
{
    for (const QString &name : {u"article"_qs, u"chapter"_qs, u"bibliography"_qs, u"tall-boxes"_qs, u"body-heads"_qs, u"ams-sections"_qs, u"running-heads"_qs, u"close-folios"_qs, u"formula-column"_qs, u"draft-notices"_qs, u"first-page-folio"_qs, u"overfull-gutter"_qs, u"line-numbers"_qs, u"gutter-numbers"_qs, u"overfull-across"_qs, u"loose-lines"_qs, u"title-over-columns"_qs, u"author-blocks"_qs, u"figure-over-break"_qs, u"journal-heads"_qs, u"letter-heads"_qs, u"two-author-blocks"_qs, u"inline-formulas"_qs})
        EXPECT_EQ(describe(bookOf(name + u".json"_qs)).toStdString(), golden(name + u".book.txt"_qs).toStdString()) << name.toStdString();
}

TEST(Pipeline, ArticleStructure)
{
    const Book book = bookOf(u"article.json"_qs);
    EXPECT_EQ(book.title, u"Learning to Read Printed Pages"_qs);
    // The paragraph that runs from the left column into the right one has no turn; the one that
    // runs on to the next page has one, at the first character from page 1.
    const Block *acrossColumns = nullptr, *acrossPages = nullptr;
    for (const Block &b : book.blocks) {
        if (b.text.startsWith(u"where a counts"_qs))
            acrossColumns = &b;
        if (b.text.startsWith(u"Notes at the foot"_qs))
            acrossPages = &b;
    }
    ASSERT_TRUE(acrossColumns && acrossPages);
    EXPECT_TRUE(acrossColumns->text.contains(u"read without a break"_qs));
    EXPECT_TRUE(acrossColumns->turns.isEmpty());
    ASSERT_EQ(acrossPages->turns.size(), 1);
    const PageTurn turn = acrossPages->turns[0];
    EXPECT_EQ(acrossPages->text.mid(turn.at, 11), u"second page"_qs);
    EXPECT_EQ(turn.page, 1);
    EXPECT_EQ(acrossPages->pageAt(turn.at - 1), 0);

    ASSERT_EQ(book.equations().size(), 1);
    EXPECT_EQ(book.equations()[0].numbers, QStringList{u"1"_qs});
    EXPECT_EQ(book.footnotes(), QStringList{u"1 This work was supported by nobody at all."_qs});
}

TEST(Pipeline, ChapterStructure)
{
    const Book book = bookOf(u"chapter.json"_qs);
    EXPECT_EQ(book.title, u"Reading Machines"_qs);
    ASSERT_EQ(book.tables().size(), 1);
    const Table table = book.tables()[0];
    EXPECT_EQ(table.caption, u"Table 3: Measures of a page"_qs);
    EXPECT_EQ(table.rows.size(), 8); // the header once, five rows from page 1, two from page 2
    for (const Block &b : book.blocks)
        EXPECT_FALSE(b.text.contains(u"Chapter 3. Reading Machines"_qs) || b.text == u"42"_qs || b.text == u"41"_qs);
    ASSERT_EQ(book.figures().size(), 2);
}

TEST(Pipeline, EmptyDocumentsAndPages)
{
    EXPECT_EQ(LayoutAnalyzer::book({}), Book{});
    EXPECT_EQ(LayoutAnalyzer::book({PageInput{0, 600, 800, {}}, PageInput{1, 600, 800, {}}}), Book{});

    // Empty pages still count for repetition: a line in the bands of two of five pages stays.
    QList<PageInput> pages;
    for (int i = 0; i < 5; ++i)
        pages.append(PageInput{i, 600, 800, {}});
    for (int i : {0, 1})
        pages[i].segments = {seg(u"Proceedings of Things"_qs, 100, 20, 200), seg(u"Body text of the page."_qs, 100, 100, 400)};
    const Book book = LayoutAnalyzer::book(pages);
    EXPECT_TRUE(std::any_of(book.blocks.begin(), book.blocks.end(),
                            [](const Block &b) { return b.text.contains(u"Proceedings"_qs); }));
}
