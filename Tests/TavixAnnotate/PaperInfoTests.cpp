// Paper metadata guessed from a PDF and edited by the user; cite keys.
#include "AnnotateTestSupport.h"

#include <TavixAnnotate/PaperInfo.h>

#include <TavixPDF/PDFBytesFile.h>

#include <gtest/gtest.h>

namespace {

// A one-page PDF showing `lines` of text, with the document information `info` (a dictionary's
// entries) when it is not empty.
PdfDocument paper(const QList<QByteArray> &lines, const QByteArray &info = {})
{
    // TL sets a line spacing of 12 and the ' operator steps down before it shows its string, so
    // the first line sits at 180 - 12 = 168. Lines go in unescaped: balanced parentheses such as
    // "(c)" are fine, others need a backslash from the caller.
    QByteArray content = "BT /F1 10 Tf 12 TL 10 180 Td";
    for (const QByteArray &line : lines)
        content += " (" + line + ") ' ";
    content += " ET";
    // The references inside count objects from 1 in list order, so inserting or moving an entry
    // means renumbering them. Length is taken from the finished content.
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R /Resources << /Font << /F1 << "
        "/Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< " + info + " >>"};
    // Object 5 is in the file either way, but is named as the document information only when there
    // are entries.
    return PdfDocument::fromBytes(PDFBytes::file(objects, info.isEmpty() ? QByteArray() : "/Info 5 0 R"));
}

// Noon in the middle of the year gives the same year in whatever time zone it is read.
VirtualClock clockIn(int year) { return VirtualClock(QDateTime(QDate(year, 6, 1), QTime(12, 0), Qt::UTC)); }

} // namespace

TEST(PaperInfo, ReadsTitleAuthorsYearAndDoiFromAttributesAndFirstPage)
{
    const VirtualClock clock = clockIn(2026);
    // Several rules meet here: 2099 lies too far past the clock's 2026 and is passed over, 2021
    // from the page beats 2019 from the creation date, the DOI loses the full stop that ends the
    // sentence, and the title loses its surrounding white space.
    const PaperInfo info = PaperInfo::read(
        paper({"Tidal engines, Tel. 2099 1234", "(c) 2021 doi:10.1234/abc.def."},
              "/Title ( Notes on the Tidal Engine\n) /Author (Tamsin Orrery and Kit Pellow) /CreationDate (D:20190301)"),
        QStringLiteral("paper.final.pdf"), clock);
    EXPECT_EQ(info, PaperInfo(QStringLiteral("Notes on the Tidal Engine"),
                              {QStringLiteral("Tamsin Orrery"), QStringLiteral("Kit Pellow")}, QStringLiteral("2021"),
                              QStringLiteral("10.1234/abc.def"), QStringLiteral("orrery2021notes")));
    EXPECT_EQ(info.authorsField(), QStringLiteral("Tamsin Orrery; Kit Pellow"));
}

TEST(PaperInfo, TitlesThatAreFileNamesGiveWayToTheFileName)
{
    const VirtualClock clock = clockIn(2026);
    // Three titles end in a file extension, in either case of letters, one is blank and one is a
    // PDF name object instead of a string. For each the file name steps in, losing just its last
    // extension: "paper.final.pdf" gives "paper.final".
    for (const char *title : {"/Title (Microsoft Word - notes.docx)", "/Title (scan.PDF)", "/Title (   )",
                              "/Title /NotAString", "/Title (draft.tex)"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(PaperInfo::read(paper({"x"}, title), QStringLiteral("paper.final.pdf"), clock).title,
                  QStringLiteral("paper.final"));
    }
    EXPECT_EQ(PaperInfo::read(paper({"x"}), QStringLiteral("paper"), clock).title, QStringLiteral("paper"));
}

TEST(PaperInfo, DoiAndYearFromPageText)
{
    // A null doi or year means that none may be found. A DOI ends before a closing bracket or
    // trailing punctuation, and the two digits in "10.12" are too few for its prefix. A year must
    // stand alone, so "20211" and "x1999" do not count, and must not lie too far ahead of the
    // clock: 2099 is refused in 2026 but accepted in 2098.
    const struct {
        QList<QByteArray> lines;
        int currentYear;
        const char *doi, *year;
    } cases[] = {
        {{"see \\(10.1234/xyz\\)"}, 2026, "10.1234/xyz", nullptr},
        {{"doi:10.1234/abc.def."}, 2026, "10.1234/abc.def", nullptr},
        {{"10.12/abc only three digits"}, 2026, nullptr, nullptr},
        {{"https://doi.org/10.5555/12345678], and 1999"}, 2026, "10.5555/12345678", "1999"},
        {{"Tel. 2099 1234", "(c) 2021"}, 2026, nullptr, "2021"},
        {{"Tel. 2099 1234"}, 2098, nullptr, "2099"},
        {{"year 20211 and x1999"}, 2026, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.join('|').toStdString());
        const VirtualClock clock = clockIn(c.currentYear);
        const PaperInfo info = PaperInfo::read(paper(c.lines), QStringLiteral("p.pdf"), clock);
        EXPECT_EQ(info.doi, c.doi ? std::optional<QString>(QLatin1String(c.doi)) : std::nullopt);
        EXPECT_EQ(info.year, c.year ? std::optional<QString>(QLatin1String(c.year)) : std::nullopt);
    }
}

TEST(PaperInfo, YearFromCreationDateOnlyWithoutOneInTheText)
{
    const VirtualClock clock = clockIn(2026);
    EXPECT_EQ(PaperInfo::read(paper({"no year"}, "/CreationDate (D:20190615120000Z)"), QStringLiteral("a.pdf"), clock).year,
              QStringLiteral("2019"));
    // The page text wins even when its year is earlier than the one in the attribute.
    EXPECT_EQ(PaperInfo::read(paper({"1995"}, "/CreationDate (D:20190615120000Z)"), QStringLiteral("a.pdf"), clock).year,
              QStringLiteral("1995"));
    // A creation date that cannot be parsed leaves the year empty instead of failing the read.
    const PaperInfo none = PaperInfo::read(paper({"no year"}, "/CreationDate (garbage)"), QStringLiteral("a.pdf"), clock);
    EXPECT_EQ(none.year, std::nullopt);
    EXPECT_EQ(none.citeKey, QStringLiteral("paper")); // the title "a" is a stop word
}

TEST(PaperInfo, DocumentWithoutPagesOrAttributes)
{
    const VirtualClock clock = clockIn(2026);
    // With nothing else found, the title comes from the file name and the cite key from the title
    // alone, skipping "The" as a stop word.
    const PaperInfo info = PaperInfo::read(openFixture("scan.pdf"), QStringLiteral("The Scan.pdf"), clock);
    EXPECT_EQ(info, PaperInfo(QStringLiteral("The Scan"), {}, std::nullopt, std::nullopt, QStringLiteral("scan")));
}

TEST(PaperInfo, SplittingTheAuthorAttribute)
{
    const VirtualClock clock = clockIn(2026);
    // Semicolons and a lower-case "and" separate names. A single comma does so too, unless the
    // part after it ends in a full stop: "Orrery, T." is one surname-first name, while "Orrery,
    // Tamsin" becomes two. With more commas each one splits, even between a surname and its
    // initial. Parts are trimmed and empty ones dropped.
    const struct {
        const char *attribute;
        QStringList authors;
    } cases[] = {
        {"Orrery, T.", {"Orrery, T."}},
        {"Orrery, Tamsin.", {"Orrery, Tamsin."}},
        {"Orrery, Tamsin", {"Orrery", "Tamsin"}},
        {"Orrery, T., Pellow, K.", {"Orrery", "T.", "Pellow", "K."}},
        {"Tamsin Orrery, Kit Pellow", {"Tamsin Orrery", "Kit Pellow"}},
        {"Tamsin Orrery and Kit Pellow", {"Tamsin Orrery", "Kit Pellow"}},
        {"T. Orrery and K. Pellow; R. Quill", {"T. Orrery", "K. Pellow", "R. Quill"}},
        {" ;\tOrrery ; ; ", {"Orrery"}},
        {"Orrery AND Pellow", {"Orrery AND Pellow"}},
        {"   ", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(PaperInfo::read(paper({"x"}, QByteArray("/Author (") + c.attribute + ")"), QStringLiteral("a.pdf"), clock)
                      .authors,
                  c.authors);
    }
}

TEST(PaperInfo, EditedFieldsAndTheTypedYear)
{
    // No cite key is passed, so the constructor derives it from surname, year and title; the edits
    // below compare against that derived key.
    const PaperInfo guess(QStringLiteral("Notes on the Tidal Engine"), {QStringLiteral("Tamsin Orrery")},
                          QStringLiteral("1891"), QStringLiteral("10.1000/xyz"));
    ASSERT_EQ(guess.citeKey, QStringLiteral("orrery1891notes"));
    // After trimming, a year needs exactly four characters that read as a whole number in ASCII
    // digits. A sign takes up one of the four, so "+891" is kept while "189" and "+-12" are not.
    const struct {
        const char *year;
        std::optional<QString> kept;
    } years[] = {{"1891", QStringLiteral("1891")}, {" 2020\n", QStringLiteral("2020")}, {"+891", QStringLiteral("+891")},
                 {"-123", QStringLiteral("-123")}, {"189", std::nullopt},  {"18910", std::nullopt},
                 {"18a3", std::nullopt},           {"+-12", std::nullopt}, {"١٨٩١", std::nullopt},
                 {"", std::nullopt}};
    for (const auto &y : years) {
        SCOPED_TRACE(y.year);
        // Rejected or empty text clears the year; it does not fall back to the guessed 1891.
        EXPECT_EQ(guess.edited({}, {}, QString::fromUtf8(y.year), {}).year, y.kept);
    }

    // A blank title keeps the guessed one, and the DOI is carried over because edited() takes
    // none. Typed authors are split at semicolons only, so "Pellow, K." stays whole here.
    const PaperInfo same = guess.edited(QStringLiteral("  "), QStringLiteral("Tamsin Orrery; Pellow, K.;;"),
                                        QStringLiteral("1891"), QStringLiteral("orrery1891notes"));
    EXPECT_EQ(same, PaperInfo(guess.title, {QStringLiteral("Tamsin Orrery"), QStringLiteral("Pellow, K.")},
                              QStringLiteral("1891"), QStringLiteral("10.1000/xyz"), QStringLiteral("orrery1891notes")));
    // Handing back the old key unchanged counts as not having edited it, so it is made again from
    // the new title. A key that differs is kept as typed, apart from trimming.
    EXPECT_EQ(guess.edited(QStringLiteral("Tide Tables"), guess.authorsField(), QStringLiteral("1891"), guess.citeKey).citeKey,
              QStringLiteral("orrery1891tide"));
    EXPECT_EQ(guess.edited(QStringLiteral("Tide Tables"), guess.authorsField(), QStringLiteral("1891"), QStringLiteral(" mykey "))
                  .citeKey,
              QStringLiteral("mykey"));
}

TEST(CiteKey, MakeFoldAndLastName)
{
    // The key is surname, year and the first title word that is not a stop word, with missing
    // parts left out.
    EXPECT_EQ(CiteKey::make({QStringLiteral("Tamsin Orrery")}, QStringLiteral("1891"), QStringLiteral("Notes on the Tidal Engine")),
              QStringLiteral("orrery1891notes"));
    EXPECT_EQ(CiteKey::make({QStringLiteral("Pellow, K.")}, std::nullopt, QStringLiteral("The Art of \u00C9lan")),
              QStringLiteral("pellowart"));
    // When no part yields anything, "paper" stands in, so a key is not empty.
    EXPECT_EQ(CiteKey::make({}, std::nullopt, QStringLiteral("On the")), QStringLiteral("paper"));
    EXPECT_EQ(CiteKey::make({}, std::nullopt, QStringLiteral("What is how-to")), QStringLiteral("paper"));
    // A surname without Latin letters folds to nothing and drops out. The title word ends at the
    // apostrophe, which gives "ete" and not "etes".
    EXPECT_EQ(CiteKey::make({QStringLiteral("\u674E\u767D")}, std::nullopt, QStringLiteral("\u00C9t\u00E9's 3rd")),
              QStringLiteral("ete"));
    // Folding lower-cases, strips accents and drops whatever is then not an ASCII letter or digit,
    // spaces included.
    EXPECT_EQ(CiteKey::fold(u"D'Orrery-\u00C9lan"), QStringLiteral("dorreryelan"));
    EXPECT_EQ(CiteKey::fold(u"\u03A9mega 42 na\u00EFve"), QStringLiteral("mega42naive"));
    // The text before a comma is the surname; without a comma it is the last word. Blank input
    // comes back unchanged, not emptied.
    EXPECT_EQ(CiteKey::lastName(QStringLiteral("Pellow, K.")), QStringLiteral("Pellow"));
    EXPECT_EQ(CiteKey::lastName(QStringLiteral(" Tamsin  Orrery ")), QStringLiteral("Orrery"));
    EXPECT_EQ(CiteKey::lastName(QStringLiteral("   ")), QStringLiteral("   "));
    EXPECT_EQ(CiteKey::stop().size(), 21);
}
