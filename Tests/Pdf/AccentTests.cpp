// Accents drawn as glyphs of their own (as TeX's OT1 fonts draw them) come out on their letters.

#include "PdfTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString lineText(const PdfPageText &text, int line)
{
    const PdfTextRange r = text.lines().value(line).range;
    return text.string().mid(r.start, r.length);
}

// The words of a text that hold a letter outside ASCII, in NFKC with the punctuation around them
// taken off, sorted.
QStringList accentedWords(const QString &text)
{
    QStringList words;
    for (QString word : text.normalized(QString::NormalizationForm_KC).split(QRegularExpression(QStringLiteral("\\s+")))) {
        while (!word.isEmpty() && !word.back().isLetter())
            word.chop(1);
        while (!word.isEmpty() && !word.front().isLetter())
            word.remove(0, 1);
        if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.unicode() > 0x7F; }))
            words.append(word);
    }
    words.sort();
    return words;
}

} // namespace

// Each line drawn with separate accents has a twin below it set with WinAnsi's accented letters
// at the same places: both give the same text and, character for character, the same boxes.
TEST(PdfPageText, AccentsDrawnApartComeOutOnTheirLetters)
{
    const PdfPageText text = openFixture("accents.pdf").page(0).text();
    ASSERT_EQ(text.lines().size(), 7);
    for (int pair = 0; pair < 3; ++pair) {
        const int drawnApart = 2 * pair, twin = drawnApart + 1;
        const QString expected = lineText(text, twin);
        SCOPED_TRACE(expected.toStdString());
        ASSERT_EQ(lineText(text, drawnApart), expected);
        ASSERT_EQ(expected, expected.normalized(QString::NormalizationForm_C));
        const int a = text.lines()[drawnApart].range.start, b = text.lines()[twin].range.start;
        for (int i = 0; i < expected.size(); ++i) {
            const QRectF apart = text.characterBounds(a + i), set = text.characterBounds(b + i);
            EXPECT_NEAR(apart.left(), set.left(), 0.01) << i;
            EXPECT_NEAR(apart.right(), set.right(), 0.01) << i;
            EXPECT_NEAR(apart.bottom() - 20, set.bottom(), 0.01) << i; // the twin is 20 points lower
            ASSERT_NE(text.font(a + i), nullptr);
            EXPECT_TRUE(text.font(a + i)->name.contains(QStringLiteral("Times"))) << i;
        }
    }
    EXPECT_EQ(lineText(text, 0), QStringLiteral("Secci\u00f3n del n\u00famero de Jos\u00e9"));
    EXPECT_EQ(lineText(text, 2), QStringLiteral("El a\u00f1o del ping\u00fcino, l\u00ednea"));
    EXPECT_EQ(lineText(text, 4), QStringLiteral("\u00catre o\u00f9 le gar\u00e7on \u00e9l\u00e8ve"));
    // Look-alikes between letters, and an accent standing alone, are not put onto anything.
    EXPECT_EQ(lineText(text, 6), QStringLiteral("a^b, c~d, x`y and the \u00b4 mark"));
}

// A LaTeX manual in Spanish set in Computer Modern (OT1): its accented words come out as pdftotext
// gives them. pdftotext leaves two kinds of accent apart that are put onto their letters here:
// it keeps the dotless i under an acute ("ı́"), and it breaks the line after a spacing tilde
// instead of putting it onto its n ("Dise~" "no"). Like pdftotext, the comparison joins words
// hyphenated at the end of a line.
TEST(PdfPageText, AccentsOfALatexManualComeOutAsPdftotextGivesThem)
{
    const QString file = QStringLiteral("/usr/share/doc/texlive-doc/latex/latex2e-help-texinfo-spanish/latex2e-es.pdf");
    ASSERT_TRUE(QFile::exists(file)) << "tools/install-deps installs texlive-lang-spanish";
    const PdfDocument document = PdfDocument::open(file);
    int compared = 0;
    for (int page : {3, 4, 12, 20, 40}) {
        SCOPED_TRACE(page);
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page + 1), QStringLiteral("-l"),
                                                      QString::number(page + 1), file, QStringLiteral("-")});
        ASSERT_TRUE(pdftotext.waitForFinished(60'000));
        QString expected = QString::fromUtf8(pdftotext.readAllStandardOutput());
        expected.replace(QStringLiteral("\u0131\u0301"), QStringLiteral("\u00ed"));
        expected.replace(QRegularExpression(QStringLiteral("~\\n(\\w)")), QStringLiteral("\\1\u0303"));
        const QStringList ours = accentedWords(QString(document.page(page).text().string()).replace(QStringLiteral("-\n"), QString()));
        const QStringList theirs = accentedWords(expected);
        EXPECT_EQ(ours.join(u' ').toStdString(), theirs.join(u' ').toStdString());
        compared += int(theirs.size());
    }
    EXPECT_GT(compared, 20);
}
