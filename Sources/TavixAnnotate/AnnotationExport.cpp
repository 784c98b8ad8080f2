#include "AnnotationExport.h"

#include "AnnotationEditor.h"
#include "ColourName.h"

#include <Foundation/Text.h>
#include <Pdf/PdfDocument.h>

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

QStringList lines(QStringView text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i)
        if (i == text.size() || isLineBreak(text[i])) {
            if (i > start)
                out.append(text.mid(start, i - start).toString());
            start = i + 1;
        }
    return out;
}

// Running text on one line, with Markdown's syntax characters escaped.
QString inlineText(QStringView text)
{
    QStringList pieces = lines(text);
    for (QString &piece : pieces)
        piece = Text::trimBlanks(piece);
    QString out;
    for (QChar c : pieces.join(u' ')) {
        if (QStringView(u"\\`*_[]<>#|").contains(c))
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

QString block(QString text, const QString &pad)
{
    QStringList out;
    for (const QString &line : text.replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n')) {
        const QString escaped = inlineText(line);
        out.append(escaped.isEmpty() ? escaped : pad + escaped);
    }
    return out.join(u'\n');
}

// A quoted front-matter value.
QString q(QStringView text)
{
    QString joined = lines(text).join(u' ');
    joined.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    return u'"' + joined + u'"';
}

QString kindWord(const CommentRow &row)
{
    const std::optional<AnnotationKind> kind = row.kind();
    return (kind ? toolName(*kind) : row.type).toLower();
}

QString item(const CommentRow &row, const PaperInfo &info, const QStringList &labels)
{
    const QString pad = QString(QLatin1String("  ")).repeated(row.depth);
    // Author and page label come from the file: escaped so they cannot reshape the note.
    const QString by = row.author.isEmpty() ? QString() : QStringLiteral(" (") + inlineText(row.author) + u')';
    if (row.isReply())
        return pad + QStringLiteral("- Reply") + by + QStringLiteral(": ") + inlineText(row.text) + u'\n';
    const PdfAnnotation annotation = row.annotation.read();
    const int pageIndex = row.annotation.page();
    const QString label = pageIndex >= 0 ? inlineText(labels.value(pageIndex)) : QString();
    const QString page = label.isEmpty() ? QString::number(row.pageIndex + 1) : label;
    const auto [colourName, hex] = ColourName::of(annotation.color.value_or(PdfColor{}));
    QString out = pad + QStringLiteral("- **") + kindWord(row) + QStringLiteral("**, ") + colourName
        + QStringLiteral(" `") + hex + QStringLiteral("`, p. ") + page + by;
    if (row.quote)
        out += QStringLiteral(": \u201C") + inlineText(*row.quote) + QStringLiteral("\u201D");
    out += QStringLiteral(" [@") + info.citeKey + QStringLiteral(", p. ") + page + QStringLiteral("]\n");
    if (!row.text.isEmpty())
        out += block(row.text, pad + QLatin1String("  ")) + u'\n';
    return out;
}

QString bibValue(const QString &text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\n': out += u' '; break;
        case u'\\': out += QLatin1String("\\textbackslash{}"); break;
        case u'~': out += QLatin1String("\\textasciitilde{}"); break;
        case u'^': out += QLatin1String("\\textasciicircum{}"); break;
        case u'{': case u'}': case u'&': case u'%': case u'$': case u'#': case u'_':
            out += u'\\';
            out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

// A DOI read from page text goes into the entry only when it cannot carry a LaTeX command.
bool isSafeInBibTeX(const QString &doi)
{
    for (QChar c : doi)
        if (QStringView(u"\\%#~^&$").contains(c) || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

namespace AnnotationExport {

PaperInfo info(const PdfDocument &document, const QString &fileName, const std::optional<QString> &citeKey,
               const Clock &clock)
{
    PaperInfo out = PaperInfo::read(document, fileName, clock);
    if (citeKey && !citeKey->trimmed().isEmpty())
        out.citeKey = *citeKey;
    return out;
}

QString markdown(const QList<CommentSection> &sections, const PaperInfo &info)
{
    int roots = 0;
    for (const CommentSection &section : sections)
        for (const CommentRow &row : section.rows)
            roots += row.isReply() ? 0 : 1;
    QString out = QStringLiteral("---\ntitle: ") + q(info.title) + u'\n';
    if (!info.authors.isEmpty()) {
        QStringList quoted;
        for (const QString &author : info.authors)
            quoted.append(q(author));
        out += QStringLiteral("authors: [") + quoted.join(QLatin1String(", ")) + QStringLiteral("]\n");
    }
    if (info.year)
        out += QStringLiteral("year: ") + *info.year + u'\n';
    if (info.doi)
        out += QStringLiteral("doi: ") + q(*info.doi) + u'\n';
    out += QStringLiteral("citekey: ") + q(info.citeKey) + u'\n';
    out += QStringLiteral("annotations: ") + QString::number(roots) + u'\n';
    out += QStringLiteral("---\n\n# ") + inlineText(info.title) + u'\n';
    if (sections.isEmpty())
        return out;
    const QStringList labels = sections.front().rows.front().annotation.document().pageLabels();
    for (const CommentSection &section : sections) {
        out += QStringLiteral("\n## ") + inlineText(section.label) + QStringLiteral("\n\n");
        for (const CommentRow &row : section.rows)
            out += item(row, info, labels);
    }
    return out;
}

QString markdown(const AnnotationEditor &editor, const QString &fileName, const std::optional<QString> &citeKey,
                 const Clock &clock)
{
    return markdown(CommentList::sections(editor, QString()), info(editor.document(), fileName, citeKey, clock));
}

QString bibtex(const PaperInfo &info)
{
    QStringList fields{QStringLiteral("title = {") + bibValue(info.title) + u'}'};
    if (!info.authors.isEmpty()) {
        QStringList authors;
        for (const QString &author : info.authors)
            authors.append(bibValue(author));
        fields.append(QStringLiteral("author = {") + authors.join(QLatin1String(" and ")) + u'}');
    }
    if (info.year)
        fields.append(QStringLiteral("year = {") + *info.year + u'}');
    if (info.doi && isSafeInBibTeX(*info.doi))
        fields.append(QStringLiteral("doi = {") + QString(*info.doi).remove(u'{').remove(u'}') + u'}');
    QString key;
    for (QChar c : info.citeKey)
        if (!c.isSpace() && !QStringView(u",{}()=\"#%'~\\").contains(c))
            key += c;
    if (key.isEmpty())
        key = QStringLiteral("paper");
    for (QString &field : fields)
        field.prepend(QLatin1String("  "));
    return QStringLiteral("@misc{") + key + QStringLiteral(",\n") + fields.join(QLatin1String(",\n"))
        + QStringLiteral("\n}\n");
}

QString suggestedName(const QString &fileName) { return withoutPathExtension(fileName) + QStringLiteral(" notes.md"); }

QString guessedCiteKey(const PdfDocument &document, const QString &fileName, const Clock &clock)
{
    return PaperInfo::read(document, fileName, clock).citeKey;
}

QString bibURL(const QString &notePath) { return withoutPathExtension(notePath) + QStringLiteral(".bib"); }

} // namespace AnnotationExport
