#include <TavixCore/BookComposer.h>
#include <TavixCore/BookPage.h>

#include "Printers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

Block block(BlockKind kind, const QString &text, qint64 page = 0, QList<PageTurn> turns = {})
{
    return Block{std::move(kind), text, page, std::move(turns)};
}

QStringList texts(const ComposedBook &book)
{
    QStringList out;
    for (const SpeechChunk &c : book.chunks)
        out.append(c.text);
    return out;
}

// A small book with one block of every kind the composer writes.
Book everyKind()
{
    Book book;
    book.title = u"A Study"_qs;
    book.blocks = {
        block(BlockKind::heading(1), u"Introduction"_qs),
        block(BlockKind::paragraph(), u"We measured the flow. See Fig. 2 for details."_qs, 0, {{22, 1}}),
        block(BlockKind::paragraph(), u"\u2022 First point. Second point."_qs, 1),
        block(BlockKind::footnote(), u"3 Data & code at <lab>."_qs, 1),
        block(BlockKind::table(Table{u"Table 1. Results"_qs, {{u"Name"_qs, u"Value"_qs}, {u"a"_qs, u""_qs}, {u""_qs, u""_qs}}}),
              u"ignored"_qs, 1),
        block(BlockKind::figure(Figure{u"Figure 2. The \"flow\" rig."_qs, {72, 300, 240.4, 120.5}}), u"ignored"_qs, 2),
        block(BlockKind::equation(Equation{{u"3"_qs}, {100, 500, 120, 20}, u"E = mc2"_qs, 10}), u"E = mc2"_qs, 2),
    };
    return book;
}

const QHash<int, BookImage> everyKindImages{
    {5, {u"tavix-picture://b/5.png"_qs, 240.4, 120.5}},
    {6, {u"tavix-picture://b/6.png"_qs, 120, 20}},
};

} // namespace

TEST(BookComposer, GoldenBodyOfEveryBlockKind)
{
    const ComposedBook book = BookComposer().compose(everyKind(), u"fallback"_qs, everyKindImages);
    const QString expected =
        u"<h1 class=\"s\" id=\"s0\" data-s=\"0\">Introduction</h1>\n"
        u"<p><span class=\"s\" id=\"s1\" data-s=\"1\">We measured the flow.</span> "
        u"<span class=\"s\" id=\"s2\" data-s=\"2\">See Fig. 2 for details.</span></p>\n"
        u"<p class=\"item\"><span class=\"s\" id=\"s3\" data-s=\"3\">First point.</span> "
        u"<span class=\"s\" id=\"s4\" data-s=\"4\">Second point.</span></p>\n"
        u"<aside class=\"note\"><span class=\"mark\">3</span> "
        u"<span class=\"s\" id=\"s5\" data-s=\"5\">Data &amp; code at &lt;lab&gt;.</span></aside>\n"
        u"<figure class=\"table\"><table>\n"
        u"<caption class=\"s\" id=\"s6\" data-s=\"6\">Table 1. Results</caption>\n"
        u"<tr class=\"s\" id=\"s7\" data-s=\"7\"><th>Name</th><th>Value</th></tr>\n"
        u"<tr class=\"s\" id=\"s8\" data-s=\"8\"><td>a</td><td></td></tr>\n"
        u"</table></figure>\n"
        u"<figure class=\"picture\"><img src=\"tavix-picture://b/5.png\" alt=\"Figure 2. The &quot;flow&quot; rig.\" "
        u"width=\"240\" height=\"121\"><figcaption><span class=\"s\" id=\"s9\" data-s=\"9\">Figure 2.</span> "
        u"<span class=\"s\" id=\"s10\" data-s=\"10\">The &quot;flow&quot; rig.</span></figcaption></figure>\n"
        u"<div class=\"equation s\" id=\"s11\" data-s=\"11\"><img src=\"tavix-picture://b/6.png\" alt=\"Equation 3\" "
        u"width=\"120\" height=\"20\" style=\"width: 12.00em\"><span class=\"number\">(3)</span></div>\n"_qs;
    EXPECT_EQ(book.body.toStdString(), expected.toStdString());
    EXPECT_EQ(book.title, u"A Study"_qs);

    EXPECT_EQ(texts(book), (QStringList{u"Introduction"_qs, u"We measured the flow."_qs, u"See Fig. 2 for details."_qs,
                                        u"First point."_qs, u"Second point."_qs, u"Data & code at <lab>."_qs,
                                        u"Table 1. Results"_qs, u"Columns: Name, Value."_qs, u"Name: a."_qs,
                                        u"Figure 2."_qs, u"The \"flow\" rig."_qs, u"Equation 3."_qs}));
    EXPECT_EQ(book.pages, (QList<int>{0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(book.footnotes, (QList<ChunkRange>{{5, 6}}));
    EXPECT_EQ(book.tables, (QList<ChunkRange>{{7, 9}}));
    EXPECT_EQ(book.printed, (QMap<int, QString>{{7, u"Name Value"_qs}, {8, u"a"_qs}}));
    EXPECT_TRUE(book.pictures.isEmpty());

    // Pauses and heading levels.
    EXPECT_EQ(book.chunks[0].headingLevel, 0);
    EXPECT_EQ(book.chunks[0].pauseAfter, SpeechPause::paragraph);
    EXPECT_EQ(book.chunks[1].pauseAfter, SpeechPause::sentence);
    EXPECT_EQ(book.chunks[2].pauseAfter, SpeechPause::paragraph);
    EXPECT_EQ(book.chunks[9].pauseAfter, SpeechPause::sentence);
    for (int i = 1; i < book.chunks.size(); ++i)
        EXPECT_FALSE(book.chunks[i].headingLevel) << i;

    // Every source range addresses its chunk's text inside the joined text.
    qsizetype offset = 0;
    for (const SpeechChunk &c : book.chunks) {
        EXPECT_EQ(c.sourceRange, (Text::Range{offset, c.text.size()}));
        EXPECT_EQ(book.text.mid(c.sourceRange.start, c.sourceRange.length), c.text);
        EXPECT_EQ(book.text[c.sourceRange.end()], u'\n');
        offset += c.text.size() + 1;
    }
    EXPECT_EQ(book.text.size(), offset);
}

TEST(BookComposer, ALongBookIsTheShortOneWrittenAgainAndAgain)
{
    // Long enough for its blocks to be split into sentences side by side: each copy of the short
    // book must come out as the short book does, numbered on from the copy before it.
    const Book one = everyKind();
    const ComposedBook single = BookComposer().compose(one, {}, everyKindImages);
    const qsizetype blocks = one.blocks.size();
    const qsizetype sentences = single.chunks.size();
    constexpr int copies = 41;
    Book many;
    many.title = one.title;
    QHash<int, BookImage> images;
    for (int k = 0; k < copies; ++k) {
        for (Block b : one.blocks) {
            b.page += 3 * k;
            for (PageTurn &turn : b.turns)
                turn.page += 3 * k;
            many.blocks.append(b);
        }
        for (auto it = everyKindImages.cbegin(); it != everyKindImages.cend(); ++it) {
            const int index = it.key() + int(k * blocks);
            images.insert(index, {u"tavix-picture://b/%1.png"_qs.arg(index), it->width, it->height});
        }
    }
    const ComposedBook book = BookComposer().compose(many, {}, images);

    ASSERT_EQ(book.chunks.size(), sentences * copies);
    QString body;
    static const QRegularExpression number(u"(id=\"s|data-s=\"|b/)([0-9]+)"_qs);
    for (int k = 0; k < copies; ++k) {
        for (qsizetype i = 0; i < sentences; ++i) {
            const qsizetype at = k * sentences + i;
            EXPECT_EQ(book.chunks[at].text, single.chunks[i].text) << at;
            EXPECT_EQ(book.chunks[at].pauseAfter, single.chunks[i].pauseAfter) << at;
            EXPECT_EQ(book.pages[at], single.pages[i] + 3 * k) << at;
        }
        QString copy = single.body;
        qsizetype from = 0;
        for (QRegularExpressionMatch m = number.match(copy, from); m.hasMatch(); m = number.match(copy, from)) {
            const qsizetype shift = m.captured(1) == u"b/"_qs ? k * blocks : k * sentences;
            const QString moved = QString::number(m.captured(2).toLongLong() + shift);
            copy.replace(m.capturedStart(2), m.capturedLength(2), moved);
            from = m.capturedStart(2) + moved.size();
        }
        body += copy;
    }
    EXPECT_EQ(book.body.toStdString(), body.toStdString());
    EXPECT_EQ(book.footnotes.size(), copies);
    EXPECT_EQ(book.tables.last(), (ChunkRange{single.tables[0].lower + (copies - 1) * int(sentences),
                                              single.tables[0].upper + (copies - 1) * int(sentences)}));
}

TEST(BookComposer, WithoutPicturesFiguresAndEquationsAreParagraphs)
{
    Book book = everyKind();
    book.title.reset();
    book.blocks[6] = block(BlockKind::equation(Equation{{}, {}, QString(), 10}), u"x = y. Then z."_qs, 2);
    const ComposedBook composed = BookComposer().compose(book, u"paper"_qs, {});
    EXPECT_EQ(composed.title, u"paper"_qs);
    EXPECT_TRUE(composed.body.contains(
        u"<p><span class=\"s\" id=\"s9\" data-s=\"9\">Figure 2.</span> "
        u"<span class=\"s\" id=\"s10\" data-s=\"10\">The &quot;flow&quot; rig.</span></p>\n"_qs));
    EXPECT_TRUE(composed.body.endsWith(u"<p><span class=\"s\" id=\"s11\" data-s=\"11\">x = y.</span> "
                                       u"<span class=\"s\" id=\"s12\" data-s=\"12\">Then z.</span></p>\n"_qs));
    EXPECT_FALSE(composed.body.contains(u"<img"_qs));
}

TEST(BookComposer, HeadingLevelsAndTags)
{
    struct Case { qint64 level; int chunkLevel; const char *tag; };
    for (const Case c : {Case{-2, 0, "h1"}, {0, 0, "h1"}, {1, 0, "h1"}, {2, 1, "h2"}, {5, 4, "h5"}, {7, 6, "h5"}}) {
        Book book;
        book.blocks = {block(BlockKind::heading(c.level), u"Title"_qs)};
        const ComposedBook composed = BookComposer().compose(book, {}, {});
        EXPECT_EQ(composed.chunks[0].headingLevel, c.chunkLevel) << c.level;
        const QString tag = QString::fromLatin1(c.tag);
        EXPECT_EQ(composed.body, u'<' + tag + u" class=\"s\" id=\"s0\" data-s=\"0\">Title</"_qs + tag + u">\n"_qs);
    }
}

TEST(BookComposer, EdgeBlocks)
{
    // An empty book.
    const ComposedBook empty = BookComposer().compose(Book{}, u"fallback"_qs, {});
    EXPECT_EQ(empty, (ComposedBook{u"fallback"_qs, {}, {}, {}, {}, {}, {}, {}, {}}));

    Book book;
    book.title = QString(); // an empty title is still the book's title
    book.blocks = {
        block(BlockKind::paragraph(), QString()),
        block(BlockKind::footnote(), u"3"_qs),
        block(BlockKind::table(Table{std::nullopt, {{QString(), QString()}}}), QString()),
        block(BlockKind::equation(Equation{{u"1"_qs, u"2"_qs}, {}, u"a = b"_qs, 0}), QString()),
        block(BlockKind::table(Table{QString(), {{QString()}, {u"x"_qs}}}), QString(), 4, {{1, 5}}),
    };
    const ComposedBook composed =
        BookComposer().compose(book, u"fallback"_qs, {{3, {u"tavix-picture://b/3.png"_qs, 10.5, 3.49}}});
    EXPECT_EQ(composed.title, QString());
    EXPECT_EQ(composed.body.toStdString(),
              (u"<p></p>\n"
               u"<aside class=\"note\"><span class=\"s\" id=\"s0\" data-s=\"0\">3</span></aside>\n"
               u"<figure class=\"table\"><table>\n</table></figure>\n"
               u"<div class=\"equation s\" id=\"s1\" data-s=\"1\"><img src=\"tavix-picture://b/3.png\" "
               u"alt=\"Equations 1 and 2\" width=\"11\" height=\"3\"><span class=\"number\">(1)<br>(2)</span></div>\n"
               u"<figure class=\"table\"><table>\n"
               u"<caption class=\"s\" id=\"s2\" data-s=\"2\"></caption>\n"
               u"<tr class=\"s\" id=\"s3\" data-s=\"3\"><td>x</td></tr>\n"
               u"</table></figure>\n"_qs)
                  .toStdString());
    EXPECT_EQ(texts(composed), (QStringList{u"3"_qs, u"Equations 1 and 2."_qs, QString(), u"x."_qs}));
    EXPECT_EQ(composed.footnotes, (QList<ChunkRange>{{0, 1}}));
    EXPECT_EQ(composed.tables, (QList<ChunkRange>{{3, 4}}));
    EXPECT_EQ(composed.pages, (QList<int>{0, 0, 4, 5})); // the row at index 1 stands on page 5
}

TEST(BookComposer, ChunkOffsetsAndPageTurns)
{
    Book book;
    book.blocks = {block(BlockKind::paragraph(), u"ab"_qs), block(BlockKind::paragraph(), u"c"_qs)};
    const ComposedBook small = BookComposer().compose(book, {}, {});
    EXPECT_EQ(small.text, u"ab\nc\n"_qs);
    EXPECT_EQ(small.chunks[0].sourceRange, (Text::Range{0, 2}));
    EXPECT_EQ(small.chunks[1].sourceRange, (Text::Range{3, 1}));

    // The list item's offsets count from "First" in the block text, for its page turns.
    book.blocks = {block(BlockKind::paragraph(), u"\u2022  First point. Second point."_qs, 3, {{16, 4}, {30, 5}})};
    const ComposedBook item = BookComposer().compose(book, {}, {});
    EXPECT_EQ(texts(item), (QStringList{u"First point."_qs, u"Second point."_qs}));
    EXPECT_EQ(item.pages, (QList<int>{3, 4}));
    EXPECT_EQ(item.chunks[0].pauseAfter, SpeechPause::sentence);
    EXPECT_EQ(item.chunks[1].pauseAfter, SpeechPause::paragraph);
}

TEST(BookComposer, Escape)
{
    EXPECT_EQ(BookComposer::escape(u"a & b < c > d \"e\" 'f'"_qs), u"a &amp; b &lt; c &gt; d &quot;e&quot; 'f'"_qs);
    // A quote carrying a combining mark is still a quote to an HTML parser.
    EXPECT_EQ(BookComposer::escape(u"\"\u0301 onload=x"_qs), u"&quot;\u0301 onload=x"_qs);
}

TEST(BookComposer, NoteMarks)
{
    struct Case { QString text; std::optional<QString> mark; QString rest; };
    const Case cases[] = {
        {u"12. Text"_qs, u"12"_qs, u"Text"_qs},
        {u"3 See above."_qs, u"3"_qs, u"See above."_qs},
        {u"1.5 m long"_qs, std::nullopt, u"1.5 m long"_qs},
        {u"1,5 m"_qs, std::nullopt, u"1,5 m"_qs},
        {u"1234 rows"_qs, std::nullopt, u"1234 rows"_qs},
        {u"*\u2020 Shared"_qs, u"*\u2020"_qs, u"Shared"_qs},
        {u"\u00A7 Law"_qs, u"\u00A7"_qs, u"Law"_qs},
        {u"3"_qs, std::nullopt, u"3"_qs},
        {u"7.  "_qs, std::nullopt, u"7.  "_qs},
        {u"Text 3"_qs, std::nullopt, u"Text 3"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BookComposer::noteMark(c.text), (BookComposer::NoteMark{c.mark, c.rest})) << c.text.toStdString();
}

TEST(BookComposer, SpokenRows)
{
    EXPECT_EQ(BookComposer::spoken({u"Name"_qs, u""_qs, u"Value"_qs}, std::nullopt), u"Columns: Name, Value."_qs);
    EXPECT_EQ(BookComposer::spoken({u"a"_qs, u"b."_qs, u"c"_qs}, QStringList{u"Name"_qs, u""_qs}),
              u"Name: a. b.. c."_qs);
    EXPECT_EQ(BookComposer::spoken({u""_qs, u"2"_qs}, QStringList{u"Name"_qs, u"Value"_qs}), u"Value: 2."_qs);
}

TEST(BookComposer, PlaceOfAPreviewSentence)
{
    auto chunks = [](const QStringList &texts) {
        QList<SpeechChunk> out;
        for (const QString &t : texts)
            out.append({t, {}, SpeechPause::sentence, std::nullopt});
        return out;
    };
    const QList<SpeechChunk> final =
        chunks({u"A."_qs, u"Same."_qs, u"B."_qs, u"C."_qs, u"Same."_qs, u"D."_qs, u"The result was clear."_qs});

    // Equal texts: the one whose neighbours match more wins, then the nearer one.
    EXPECT_EQ(ComposedBook::place(1, chunks({u"C."_qs, u"Same."_qs, u"D."_qs}), final), 4);
    EXPECT_EQ(ComposedBook::place(1, chunks({u"X."_qs, u"Same."_qs}), final), 1);
    EXPECT_EQ(ComposedBook::place(4, chunks({u"X."_qs, u"Y."_qs, u"Z."_qs, u"W."_qs, u"Same."_qs}), final), 4);
    // The last preview sentence cut short at the last page read.
    EXPECT_EQ(ComposedBook::place(1, chunks({u"D."_qs, u"The result was"_qs}), final), 6);
    // A cut sentence that is not the last one falls back to an earlier sentence.
    EXPECT_EQ(ComposedBook::place(1, chunks({u"B."_qs, u"The result was"_qs, u"Q."_qs}), final), 2);
    EXPECT_EQ(ComposedBook::place(0, chunks({u"Nowhere."_qs}), final), std::nullopt);
    EXPECT_EQ(ComposedBook::place(2, chunks({u"A."_qs}), final), std::nullopt);
    EXPECT_EQ(ComposedBook::place(-1, chunks({u"A."_qs}), final), std::nullopt);
}

// A long book's body in pieces: together the body, each ending after a whole block, no table cut.
TEST(BookPage, PiecesEndAfterWholeBlocksAndKeepTablesWhole)
{
    Book book = everyKind();
    for (int i = 0; i < 40; ++i) {
        book.blocks.append(block(BlockKind::paragraph(), u"Paragraph %1 of the rest. It has two sentences."_qs.arg(i)));
        if (i % 10 == 3)
            book.blocks.append(everyKind().blocks[4]); // the table
    }
    const QString body = BookComposer().compose(book, {}, everyKindImages).body;
    const auto startsInTable = [](const QString &piece) {
        return piece.startsWith(u"<tr"_qs) || piece.startsWith(u"<caption"_qs) || piece.startsWith(u"</table>"_qs);
    };
    for (const qsizetype size : {qsizetype(1), qsizetype(100), qsizetype(700), body.size() / 2}) {
        SCOPED_TRACE(size);
        const QStringList pieces = BookPage::pieces(body, size);
        EXPECT_EQ(pieces.join(QString()), body);
        ASSERT_GT(pieces.size(), 1);
        for (const QString &piece : pieces) {
            EXPECT_TRUE(piece.endsWith(u'\n'));
            EXPECT_FALSE(startsInTable(piece)) << piece.left(60).toStdString();
            EXPECT_EQ(piece.count(u"<figure class=\"table\">"_qs), piece.count(u"</table></figure>"_qs));
        }
        // Every piece but the last holds at least `size` characters.
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
            EXPECT_GE(pieces[i].size(), size);
    }
    EXPECT_EQ(BookPage::pieces(body), QStringList{body});
    EXPECT_EQ(BookPage::pieces(QString()), QStringList{QString()});
}
