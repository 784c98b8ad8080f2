/*
 * Guesses a paper's title, authors, year, DOI and cite key from a PDF, and applies the user's
 * edits to that guess. read() takes title and authors from the Info dictionary and searches the
 * first page's text for the DOI and year, with the file name and the creation date as fallbacks.
 * edited() builds a new value and leaves the guess unchanged. Both end in CiteKey::make(), which
 * folds the first author's last name and a title word to plain ASCII around the year.
 */
#include "PaperInfo.h"

#include "Folding.h"

#include <Foundation/Clock.h>
#include <Foundation/Regex.h>
#include <Foundation/Text.h>
#include <Pdf/PdfAnnotation.h>
#include <Pdf/PdfDocument.h>

namespace {

// A title that passes this test is discarded by read() in favour of the file name.
bool looksLikeFileName(const QString &title)
{
    const QString lower = title.toLower();
    for (const char *end : {".pdf", ".doc", ".docx", ".tex"})
        if (lower.endsWith(QLatin1String(end)))
            return true;
    return lower.startsWith(QLatin1String("microsoft word"));
}

QStringList blankTrimmedPieces(const QString &text, QChar separator)
{
    QStringList out;
    for (const QString &piece : text.split(separator, Qt::SkipEmptyParts))
        if (QString trimmed = Text::trimBlanks(piece); !trimmed.isEmpty())
            out.append(trimmed);
    return out;
}

// A semicolon or " and " settles the separator, and commas then stay inside the names: "Orrery, T.
// and Vane, B." gives "Orrery, T." and "Vane, B.". Only without either does a comma separate
// authors.
QStringList splitAuthors(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.contains(u';') || trimmed.contains(QLatin1String(" and ")))
        return blankTrimmedPieces(trimmed.replace(QLatin1String(" and "), QLatin1String(";")), u';');
    QStringList pieces;
    for (const QString &piece : trimmed.split(u',', Qt::SkipEmptyParts))
        pieces.append(Text::trimBlanks(piece));
    // "Orrery, T." is one name written last name first.
    if (pieces.size() == 2 && !pieces[1].contains(u' ') && (pieces[1].size() < 4 || pieces[1].endsWith(u'.')))
        return {trimmed};
    // Blank pieces are dropped only after the two-piece test above, which counts them.
    pieces.removeAll(QString());
    return pieces;
}

std::optional<QString> findDOI(const QString &text)
{
    static const Regex doi(QStringLiteral(R"(10\.\d{4,9}/[^\s"<>]+)"));
    const std::optional<Regex::Match> match = doi.firstMatch(text);
    if (!match)
        return std::nullopt;
    QString found = match->captured(text);
    // The pattern runs up to white space, so it takes in the punctuation of the sentence:
    // "10.1234/abc)." loses the full stop, then the parenthesis, and leaves "10.1234/abc".
    while (!found.isEmpty() && QStringView(u".,;)]").contains(found.back()))
        found.chop(1);
    return found;
}

std::optional<QString> findYear(const QString &text, int currentYear)
{
    static const Regex year(QStringLiteral(R"(\b(19|20)\d{2}\b)"));
    // The first acceptable match in text order wins. With a current year of 2024, 2077 is passed
    // over and 2025 is accepted.
    for (const Regex::Match &match : year.allMatches(text))
        if (const int value = match.captured(text).toInt(); value <= currentYear + 1)
            return QString::number(value);
    return std::nullopt;
}

// Exactly four ASCII characters reading as a whole decimal number, one leading sign allowed.
bool isTypedYear(const QString &text)
{
    if (text.size() != 4)
        return false;
    // The sign counts towards the four characters, so "+189" passes with three digits.
    const qsizetype first = text[0] == u'+' || text[0] == u'-' ? 1 : 0;
    for (qsizetype i = first; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

// A missing key or a value that is not a string reads as empty, which callers treat as no
// attribute.
QString stringAttribute(const PdfObject &info, const char *key)
{
    const PdfObject value = info.value(key);
    return value.kind() == PdfObject::Kind::string ? value.text() : QString();
}

} // namespace

// The key is made from the members, not the parameters, which have been moved from by then. This
// relies on `citeKey` being declared after the authors, year and title in the struct.
PaperInfo::PaperInfo(QString title_, QStringList authors_, std::optional<QString> year_, std::optional<QString> doi_,
                     std::optional<QString> citeKey_)
    : title(std::move(title_)), authors(std::move(authors_)), year(std::move(year_)), doi(std::move(doi_)),
      citeKey(citeKey_ ? *citeKey_ : CiteKey::make(authors, year, title))
{
}

PaperInfo PaperInfo::read(const PdfDocument &document, const QString &fileName, const Clock &clock)
{
    PdfObject info = document.trailer().value("Info");
    // Anything but a dictionary is replaced by an empty object, so the lookups below find no
    // attributes.
    if (!info.isDictionary())
        info = PdfObject();
    QString title = stringAttribute(info, "Title").trimmed();
    if (title.isEmpty() || looksLikeFileName(title))
        title = withoutPathExtension(fileName);
    const QStringList authors = splitAuthors(stringAttribute(info, "Author"));
    const QString firstPage = document.pageCount() > 0 ? document.page(0).text().string() : QString();
    const std::optional<QString> doi = findDOI(firstPage);
    std::optional<QString> year = findYear(firstPage, clock.wallTime().date().year());
    // The creation date is consulted only when the page names no acceptable year, and its year is
    // taken in local time.
    if (!year) {
        const PdfObject created = info.value("CreationDate");
        if (created.kind() == PdfObject::Kind::string)
            if (const std::optional<QDateTime> date = pdfDate(created.text()))
                year = QString::number(date->toLocalTime().date().year());
    }
    return PaperInfo(title, authors, year, doi);
}

// A blank title keeps the guessed one, whereas blank authors or an entry that is no four-character
// year leave those fields empty. The DOI is carried over as it is.
PaperInfo PaperInfo::edited(const QString &title_, const QString &authors_, const QString &year_,
                            const QString &citeKey_) const
{
    PaperInfo out;
    out.title = title_.trimmed().isEmpty() ? title : title_.trimmed();
    // Only semicolons separate here, matching authorsField(), so "Orrery, T." survives a round
    // trip as one author.
    for (const QString &piece : authors_.split(u';', Qt::SkipEmptyParts))
        if (const QString name = piece.trimmed(); !name.isEmpty())
            out.authors.append(name);
    if (const QString typed = year_.trimmed(); isTypedYear(typed))
        out.year = typed;
    out.doi = doi;
    const QString key = citeKey_.trimmed();
    // A key left blank or unchanged is made anew from the edited fields, so it follows a corrected
    // author or year; only a different key is kept as typed.
    out.citeKey = !key.isEmpty() && key != citeKey ? key : CiteKey::make(out.authors, out.year, out.title);
    return out;
}

QString withoutPathExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The dot must come after the first character of the last path component: ".notes" and
    // "a.b/paper" stay whole.
    return dot > 0 && dot > fileName.lastIndexOf(u'/') + 1 ? fileName.left(dot) : fileName;
}

QString PaperInfo::authorsField() const { return authors.join(QLatin1String("; ")); }

namespace CiteKey {

// "Orrery, T.", 1891 and "The Café Notes" give "orrery1891cafe": "the" is a stop word, so the next
// word is used. Missing parts are left out, and if nothing remains the key is "paper".
QString make(const QStringList &authors, const std::optional<QString> &year, const QString &title)
{
    QString key = authors.isEmpty() ? QString() : fold(lastName(authors.first()));
    if (year)
        key += *year;
    QString word;
    for (char32_t c : Text::codePoints(title)) {
        if (Text::isLetter(c) || Text::isNumber(c)) {
            word.append(QString::fromUcs4(&c, 1));
            continue;
        }
        // A word ends at the first character that is neither letter nor number. One that folds to
        // nothing, such as a word in Cyrillic, is passed over like a stop word.
        if (const QString folded = fold(word); !folded.isEmpty() && !stop().contains(folded))
            return key + folded;
        word.clear();
    }
    // The loop tests a word only when a separator follows, so a title's final word is handled
    // here.
    if (const QString folded = fold(word); !folded.isEmpty() && !stop().contains(folded))
        key += folded;
    return key.isEmpty() ? QStringLiteral("paper") : key;
}

// Letters without a canonical decomposition are dropped, not replaced: "Müller" gives "muller",
// but "Ørsted" gives "rsted".
QString fold(QStringView text)
{
    QString out;
    for (QChar c : foldCaseAndMarks(text).toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out.append(c);
    return out;
}

// "Orrery, T." and "Tom Orrery" both give "Orrery": the part before a comma, otherwise the last
// word.
QString lastName(const QString &name)
{
    if (const qsizetype comma = name.indexOf(u','); comma >= 0)
        return name.left(comma);
    const QStringList pieces = name.split(u' ', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? name : pieces.last();
}

// Compared with folded words, so entries must be lower-case ASCII.
const QSet<QString> &stop()
{
    static const QSet<QString> words = {
        QStringLiteral("a"),    QStringLiteral("an"),   QStringLiteral("the"),  QStringLiteral("of"),
        QStringLiteral("on"),   QStringLiteral("in"),   QStringLiteral("and"),  QStringLiteral("for"),
        QStringLiteral("to"),   QStringLiteral("with"), QStringLiteral("at"),   QStringLiteral("by"),
        QStringLiteral("from"), QStringLiteral("is"),   QStringLiteral("are"),  QStringLiteral("how"),
        QStringLiteral("what"), QStringLiteral("why"),  QStringLiteral("when"), QStringLiteral("do"),
        QStringLiteral("does")};
    return words;
}

} // namespace CiteKey
