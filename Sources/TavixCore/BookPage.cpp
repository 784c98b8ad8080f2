/*
 * Builds the reader page as one HTML string and cuts a composed body into pieces at line ends. The
 * style sheet and script are read from resources once, on first use, and shared by later pages.
 * Only the title is escaped here, so the body and palette CSS have to arrive as finished markup.
 */
#include <TavixCore/BookPage.h>

#include <TavixCore/BookComposer.h>

#include <QFile>

namespace {

QString resource(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // A resource that cannot be opened ends the program, since qFatal does not return.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the reader page resource %s is missing", path);
    QString text = QString::fromUtf8(file.readAll());
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

} // namespace

const QString &BookPage::styleSheet()
{
    static const QString text = resource(":/reader/reader.css");
    return text;
}

const QString &BookPage::script()
{
    static const QString text = resource(":/reader/reader.js");
    return text;
}

QString BookPage::html(const ComposedBook &book, ReaderTheme theme, const ReaderPalette &palette)
{
    QString page;
    page.reserve(book.body.size() + styleSheet().size() + script().size() + 1024);
    page += u"<!doctype html>\n<html lang=\"en\" data-theme=\""_qs + rawValue(theme) + u"\" data-tone=\""_qs
          + palette.tone() + u"\">\n"_qs;
    page += u"<head>\n<meta charset=\"utf-8\">\n"
            u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"_qs
          + BookComposer::escape(book.title) + u"</title>\n"_qs;
    page += u"<style>"_qs + styleSheet() + u"</style>\n"_qs;
    // The palette follows the fixed style sheet, so its rules win at equal specificity.
    page += u"<style id=\"palette\">"_qs + palette.css() + u"</style>\n</head>\n<body>\n<main>\n"_qs;
    page += book.body;
    page += u"</main>\n<script>"_qs + script() + u"</script>\n</body>\n</html>"_qs;
    return page;
}

QStringList BookPage::pieces(const QString &body, qsizetype size)
{
    // The composer writes one block a line; a table's lines run from its opening line to its
    // closing one, and a piece ends only outside them.
    static const QString tableOpens = QStringLiteral("<figure class=\"table\">");
    static const QString tableCloses = QStringLiteral("</table></figure>");
    QStringList out;
    qsizetype start = 0, at = 0;
    bool inTable = false;
    while (at < body.size()) {
        qsizetype end = body.indexOf(u'\n', at);
        end = end < 0 ? body.size() : end + 1;
        const QStringView line = QStringView(body).mid(at, end - at);
        if (line.startsWith(tableOpens))
            inTable = true;
        if (inTable && line.startsWith(tableCloses))
            inTable = false;
        at = end;
        // With size 100 and lines ending at 60 and 130, the first piece takes all 130 characters.
        // A table's closing line has already cleared the flag, so a cut may fall right after it.
        if (!inTable && at - start >= size) {
            out.append(body.mid(start, at - start));
            start = at;
        }
    }
    // An empty body still gives one empty piece; a cut exactly at the end leaves nothing to add.
    if (start < body.size() || out.isEmpty())
        out.append(body.mid(start));
    return out;
}
