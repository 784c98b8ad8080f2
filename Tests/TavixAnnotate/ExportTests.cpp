// The Markdown note and the BibTeX entry, colour names, and the escaping that keeps file text inert.
#include "AnnotateTestSupport.h"

#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationExport.h>
#include <TavixAnnotate/AnnotationThreads.h>
#include <TavixAnnotate/ColourName.h>

#include <gtest/gtest.h>

namespace {

// The cite key expected throughout, orrery1891notes, is built from this: the first author's last
// name in lower case, the year, and the first word of the title.
const PaperInfo tidal(QStringLiteral("Notes on the Tidal Engine"), {QStringLiteral("Tamsin Orrery"), QStringLiteral("Pellow, K.")},
                      QStringLiteral("1891"));

// A three-page document whose third page reads "the engine *computes*" with a highlight over it.
struct Worked {
    PdfDocument doc = PdfDocument::fromBytes(
        makePdf({"", "", "BT /F1 10 Tf 20 100 Td (the engine *computes*) Tj ET"}, {}, {}));
    // Members are built in the order they are declared, so doc must stay above the editor and the
    // highlight, which both take it.
    AnnotationEditor editor{doc, std::make_shared<AnnotationThreads>(), QStringLiteral("Ada"), testClock()};
    PdfAnnotationObject highlight = PdfAnnotationObject::create(doc, "Highlight");

    Worked()
    {
        const PdfPageText text = doc.page(2).text();
        // The range is a start and a length, so this is the box around the page's whole text, and
        // the export quotes all of it.
        const QRectF r = text.bounds({0, int(text.string().size())});
        highlight.setRect(r);
        // QRectF calls its larger y "bottom", which in page space, with y pointing up, is the
        // upper edge. The order is therefore upper left, upper right, lower left, lower right.
        highlight.setQuadPoints({r.bottomLeft(), r.bottomRight(), r.topLeft(), r.topRight()});
        // Times 255 this gives 255, 216.75 and 51, which round to FF, D9 and 33: the #FFD933 in
        // the expected notes.
        highlight.setColor(PdfColor{1.0, 0.85, 0.2});
        highlight.setAuthor(QStringLiteral("T. Orrery"));
        highlight.setContents(QStringLiteral("Worth citing."));
        highlight.addTo(doc.page(2));
    }
    // The author set here stays on the editor after the call, so each reply passes its own, even
    // when that is empty.
    PdfAnnotationObject reply(const PdfAnnotationObject &parent, const QString &text, const QString &author)
    {
        editor.setAuthor(author);
        return *editor.reply(parent, text);
    }
    QString note(const PaperInfo &info) const
    {
        return AnnotationExport::markdown(CommentList::sections(editor, {}), info);
    }
};

} // namespace

TEST(AnnotationExport, WorkedMarkdownExample)
{
    Worked w;
    w.reply(w.highlight, QStringLiteral("agreed"), QStringLiteral("K. Pellow"));
    // The count in the front matter stays at 1 although there is a reply, because replies are not
    // counted. Page index 2 is shown as page 3, and the asterisks from the page text are escaped
    // so that they do not turn into emphasis.
    EXPECT_EQ(w.note(tidal).toStdString(),
              "---\n"
              "title: \"Notes on the Tidal Engine\"\n"
              "authors: [\"Tamsin Orrery\", \"Pellow, K.\"]\n"
              "year: 1891\n"
              "citekey: \"orrery1891notes\"\n"
              "annotations: 1\n"
              "---\n"
              "\n"
              "# Notes on the Tidal Engine\n"
              "\n"
              "## Page 3\n"
              "\n"
              "- **highlight**, yellow `#FFD933`, p. 3 (T. Orrery): \u201Cthe engine \\*computes\\*\u201D [@orrery1891notes, p. 3]\n"
              "  Worth citing.\n"
              "  - Reply (K. Pellow): agreed\n");
}

TEST(AnnotationExport, WorkedBibTeXExample)
{
    // BibTeX separates authors with the word "and", so a name with a comma, such as "Pellow, K.",
    // stays one author.
    EXPECT_EQ(AnnotationExport::bibtex(tidal).toStdString(),
              "@misc{orrery1891notes,\n"
              "  title = {Notes on the Tidal Engine},\n"
              "  author = {Tamsin Orrery and Pellow, K.},\n"
              "  year = {1891}\n"
              "}\n");
}

TEST(AnnotationExport, FrontMatterAndHeadingEscaping)
{
    // No year is given, so the year line is left out, and the explicit key is used in place of a
    // guessed one. Line breaks in the title and the author become spaces, which keeps each value
    // on its own line.
    const PaperInfo quoted(QStringLiteral("A \"tidal\" \\ engine\nSecond line"), {QStringLiteral("O\"Rr\nery")},
                           std::nullopt, QStringLiteral("10.1/x\"y"), QStringLiteral("(#)"));
    // The two places escape differently: the quoted front matter value escapes both quotes and
    // backslashes, while the heading escapes the backslash and leaves the quotes alone.
    EXPECT_EQ(AnnotationExport::markdown({}, quoted).toStdString(),
              "---\n"
              "title: \"A \\\"tidal\\\" \\\\ engine Second line\"\n"
              "authors: [\"O\\\"Rr ery\"]\n"
              "doi: \"10.1/x\\\"y\"\n"
              "citekey: \"(#)\"\n"
              "annotations: 0\n"
              "---\n"
              "\n"
              "# A \"tidal\" \\\\ engine Second line\n");
    const PaperInfo item(QStringLiteral("Item #3 & F*"), {});
    // With no sections the heading is the last line of the note, so endsWith sees all of it. The #
    // and the * are escaped, and the & stays as it is.
    EXPECT_TRUE(AnnotationExport::markdown({}, item).endsWith(QStringLiteral("# Item \\#3 & F\\*\n")));
}

TEST(AnnotationExport, ItemsBlocksAndReplies)
{
    Worked w;
    // An empty author must drop the parentheses altogether, not leave an empty pair behind.
    w.highlight.setAuthor(QString());
    // The blank line between the paragraphs is kept without indentation, and the spaces around
    // "three_3" are trimmed before the two-space indent is added.
    w.highlight.setContents(QStringLiteral("one\r\n\r\n  three_3  "));
    const PdfAnnotationObject first = w.reply(w.highlight, QStringLiteral("yes"), QString());
    // This answers the first reply, not the highlight, so it is indented one level deeper. Its
    // line break becomes a space to keep the reply in one list item.
    w.reply(first, QStringLiteral("two\nlines"), QStringLiteral("Kit"));
    PdfAnnotationObject note = PdfAnnotationObject::create(w.doc, "Text");
    note.setRect(QRectF(50, 50, 20, 20));
    note.setColor(PdfColor{0.1, 0.1, 0.1});
    note.addTo(w.doc.page(0));
    // No colour is set here, and the export then shows black, #000000. The page has no text, so
    // neither of its items carries a quotation.
    PdfAnnotationObject squiggly = PdfAnnotationObject::create(w.doc, "Squiggly");
    squiggly.setRect(QRectF(0, 0, 1, 1));
    squiggly.addTo(w.doc.page(0));
    const QString out = w.note(tidal);
    // The expected text runs straight from page 1 to page 3, which also proves that a page without
    // annotations gets no heading.
    EXPECT_TRUE(out.contains(QStringLiteral(
        "\n## Page 1\n\n"
        "- **note**, black `#1A1A1A`, p. 1 [@orrery1891notes, p. 1]\n"
        "- **squiggly**, black `#000000`, p. 1 [@orrery1891notes, p. 1]\n"
        "\n## Page 3\n\n"
        "- **highlight**, yellow `#FFD933`, p. 3: \u201Cthe engine \\*computes\\*\u201D [@orrery1891notes, p. 3]\n"
        "  one\n"
        "\n"
        "  three\\_3\n"
        "  - Reply: yes\n"
        "    - Reply (Kit): two lines\n")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("annotations: 3\n")));
}

// Author and page label come from the file: neither may open a new line, a list, a link or HTML.
TEST(AnnotationExport, FileTextCannotReshapeTheNote)
{
    Worked w;
    // The line breaks turn into spaces, so the "- " ends up in the middle of a line, where it
    // cannot start a list and needs no escape. The #, the brackets and the angle brackets are
    // escaped.
    w.highlight.setAuthor(QStringLiteral("Eve\n# Owned\n- [x](http://e) <b>"));
    const QString out = w.note(tidal);
    EXPECT_TRUE(out.contains(QStringLiteral("p. 3 (Eve \\# Owned - \\[x\\](http://e) \\<b\\>): ")))
        << out.toStdString();

    // The label is the prefix followed by a decimal number, so the first page is called "x", a
    // line break, then "## [y]1". Flattened and escaped, it becomes the text expected below.
    const PdfDocument labelled = PdfDocument::fromBytes(
        makePdf({""}, "/PageLabels << /Nums [0 << /S /D /P (x\n## [y]) >>] >>"));
    PdfAnnotationObject note = PdfAnnotationObject::create(labelled, "Text");
    note.setRect(QRectF(0, 0, 20, 20));
    note.addTo(labelled.page(0));
    const AnnotationEditor editor(labelled, std::make_shared<AnnotationThreads>(), QStringLiteral("Ada"), testClock());
    const QString labelledNote = AnnotationExport::markdown(CommentList::sections(editor, {}), tidal);
    // Where the page has a label of its own, the heading adds the plain page number in
    // parentheses, here (1).
    EXPECT_TRUE(labelledNote.contains(QStringLiteral("\n## Page x \\#\\# \\[y\\]1 (1)\n\n- **note**, ")))
        << labelledNote.toStdString();
    // The label appears twice in an item, as the location and inside the citation. An unescaped
    // bracket there would end the citation early.
    EXPECT_TRUE(labelledNote.contains(QStringLiteral(", p. x \\#\\# \\[y\\]1 [@orrery1891notes, p. x \\#\\# \\[y\\]1]\n")))
        << labelledNote.toStdString();
}

TEST(AnnotationExport, BibTeXValuesKeysAndDois)
{
    // The first key loses its space and comma and becomes mykey2020. Nothing usable is left of
    // "(#)", so the entry falls back to "paper". Braces are taken out of a DOI, so {a}b becomes
    // ab, while in the title they are kept and escaped.
    const struct {
        const char *key;
        const char *doi;
        const char *expected;
    } cases[] = {
        {"my key, 2020", nullptr, "@misc{mykey2020,\n  title = {50\\% of \\$x\\_1 \\textasciitilde{} y\\textasciicircum{}2 \\{\\&\\} \\#\\textbackslash{}}\n}\n"},
        {"(#)", "10.1000/{a}b", "@misc{paper,\n  title = {50\\% of \\$x\\_1 \\textasciitilde{} y\\textasciicircum{}2 \\{\\&\\} \\#\\textbackslash{}},\n  doi = {10.1000/ab}\n}\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const PaperInfo info(QStringLiteral("50% of $x_1 ~ y^2 {&} #\\"), {}, std::nullopt,
                             c.doi ? std::optional<QString>(QLatin1String(c.doi)) : std::nullopt, QLatin1String(c.key));
        EXPECT_EQ(AnnotationExport::bibtex(info).toStdString(), c.expected);
    }
    // Page text cannot put LaTeX into the bibliography through the DOI; the note still shows it.
    for (const char *doi : {"10.1000/x\\input{y}", "10.1000/50%", "10.1000/a#b", "10.1000/a~b", "10.1000/a^b",
                            "10.1000/a&b", "10.1000/a$b", "10.1000/a\x01q"}) {
        SCOPED_TRACE(doi);
        const PaperInfo info(QStringLiteral("T"), {}, std::nullopt, QString::fromUtf8(doi));
        // Unlike braces alone, which are only stripped, each of these characters makes the whole
        // doi field disappear. In the last value the q ends the hex escape, so the DOI holds the
        // control character 1.
        EXPECT_FALSE(AnnotationExport::bibtex(info).contains(QStringLiteral("doi")));
        EXPECT_TRUE(AnnotationExport::markdown({}, info).contains(QStringLiteral("\ndoi: \"10.1000/")));
    }
}

TEST(AnnotationExport, NamesKeysAndPaths)
{
    EXPECT_EQ(AnnotationExport::suggestedName(QStringLiteral("paper.pdf")), QStringLiteral("paper notes.md"));
    EXPECT_EQ(AnnotationExport::suggestedName(QStringLiteral("paper")), QStringLiteral("paper notes.md"));
    // Only the last extension is removed, so "a.b.pdf" keeps its "a.b".
    EXPECT_EQ(AnnotationExport::suggestedName(QStringLiteral("a.b.pdf")), QStringLiteral("a.b notes.md"));
    EXPECT_EQ(AnnotationExport::bibURL(QStringLiteral("/home/t/paper notes.md")), QStringLiteral("/home/t/paper notes.bib"));
    // The dot in the directory name "t.d" must not be taken for the start of an extension.
    EXPECT_EQ(AnnotationExport::bibURL(QStringLiteral("/home/t.d/notes")), QStringLiteral("/home/t.d/notes.bib"));

    const PdfDocument doc = openFixture("one-column.pdf");
    // Both sides of the comparisons below get the same fixed clock, so the result cannot depend on
    // the day the test runs.
    const VirtualClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    const PaperInfo guess = PaperInfo::read(doc, QStringLiteral("one-column.pdf"), clock);
    EXPECT_EQ(AnnotationExport::guessedCiteKey(doc, QStringLiteral("one-column.pdf"), clock), guess.citeKey);
    // A key made up of blanks counts as no key, so the guessed one is kept. A key with other
    // characters is taken as typed, with its outer spaces, as the next check shows.
    EXPECT_EQ(AnnotationExport::info(doc, QStringLiteral("one-column.pdf"), QStringLiteral(" \n"), clock), guess);
    EXPECT_EQ(AnnotationExport::info(doc, QStringLiteral("one-column.pdf"), QStringLiteral(" mine "), clock).citeKey,
              QStringLiteral(" mine "));
}

TEST(ColourName, NamesAndHexValues)
{
    // Channels are rounded to the nearest of 256 steps with halves going up: 0.3 gives 76.5 and
    // then 77, which is 4D, and 1.5 / 255 gives 02. Two of the reds have a little more blue than
    // green, which puts their hue just below 360 degrees, so red has to cover both ends of the
    // colour circle.
    const struct {
        double r, g, b;
        const char *name, *hex;
    } cases[] = {
        {1.0, 0.85, 0.2, "yellow", "#FFD933"}, {0.1, 0.45, 0.9, "blue", "#1A73E6"}, {0.85, 0.15, 0.15, "red", "#D92626"},
        {0.5, 0.5, 0.5, "gray", "#808080"},    {0.95, 0.95, 0.95, "white", "#F2F2F2"}, {0.1, 0.1, 0.1, "black", "#1A1A1A"},
        {0.9, 0.1, 0.95, "purple", "#E61AF2"}, {1.0, 0.5, 0.0, "orange", "#FF8000"},  {0.2, 0.8, 0.3, "green", "#33CC4D"},
        {1.0, 0.4, 0.8, "pink", "#FF66CC"},    {1.0, 0.0, 0.1, "red", "#FF001A"},     {1.0, 0.2, 0.25, "red", "#FF3340"},
        {1.5 / 255, 0, 0, "black", "#020000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        const auto [name, hex] = ColourName::of(PdfColor{c.r, c.g, c.b});
        EXPECT_EQ(name, QLatin1String(c.name));
        EXPECT_EQ(hex, QLatin1String(c.hex));
    }
}
