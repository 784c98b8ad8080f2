#include <TavixCore/BookComposer.h>

#include <TavixCore/LayoutAnalyzer.h>
#include <TavixCore/SentenceSplitter.h>

#include <Foundation/Numbers.h>
#include <Foundation/Regex.h>
#include <Foundation/Text.h>

#include <cmath>

namespace {

QString number(qint64 n) { return QString::number(n); }
QString whole(double points) { return QString::number(qint64(std::llround(points))); }

// The running state of one composition.
class Composition {
public:
    explicit Composition(const QHash<int, BookImage> &images) : m_images(images) {}

    ComposedBook book;

    // Appends one chunk and answers its index.
    int add(const QString &text, SpeechPause pause, std::optional<int> headingLevel, qint64 page)
    {
        const qsizetype length = text.size();
        book.chunks.append({text, {m_offset, length}, pause, headingLevel});
        book.pages.append(int(page));
        book.text += text;
        book.text += u'\n';
        m_offset += length + 1;
        return int(book.chunks.size() - 1);
    }

    // The sentences of `text` as chunks; answers their spans joined by one space.
    QString sentences(const QString &text, const Block &block, qsizetype base)
    {
        const QList<Text::Range> ranges = SentenceSplitter::ranges(text);
        QStringList spans;
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            const QString sentence = text.mid(ranges[i].start, ranges[i].length);
            const SpeechPause pause = i + 1 == ranges.size() ? SpeechPause::paragraph : SpeechPause::sentence;
            const int n = add(sentence, pause, std::nullopt, block.pageAt(base + ranges[i].start));
            spans.append(element(u"span"_qs, n, sentence));
        }
        return spans.join(u' ');
    }

    void heading(const Block &block, qint64 level)
    {
        const int n = add(block.text, SpeechPause::paragraph, int(std::max<qint64>(level - 1, 0)), block.page);
        const QString tag = u"h"_qs + number(std::min<qint64>(std::max<qint64>(level, 1), 5));
        line(element(tag, n, block.text));
    }

    void paragraph(const Block &block)
    {
        const QStringView bullet = Text::firstGrapheme(block.text);
        if (!bullet.isEmpty() && LayoutAnalyzer::bullets().contains(bullet.toString())) {
            const QString item = Text::trimSpaces(QStringView(block.text).mid(bullet.size()));
            const qsizetype base = std::max<qsizetype>(block.text.indexOf(item), 0);
            line(u"<p class=\"item\">"_qs + sentences(item, block, base) + u"</p>"_qs);
        } else {
            line(u"<p>"_qs + sentences(block.text, block, 0) + u"</p>"_qs);
        }
    }

    void footnote(const Block &block)
    {
        const BookComposer::NoteMark note = BookComposer::noteMark(block.text);
        const int first = int(book.chunks.size());
        const QString spans = sentences(note.rest, block, block.text.size() - note.rest.size());
        QString html = u"<aside class=\"note\">"_qs;
        if (note.mark)
            html += u"<span class=\"mark\">"_qs + BookComposer::escape(*note.mark) + u"</span> "_qs;
        line(html + spans + u"</aside>"_qs);
        if (book.chunks.size() > first)
            book.footnotes.append({first, int(book.chunks.size())});
    }

    void table(const Block &block, const Table &table)
    {
        line(u"<figure class=\"table\"><table>"_qs);
        if (table.caption) {
            const int n = add(*table.caption, SpeechPause::paragraph, std::nullopt, block.page);
            line(element(u"caption"_qs, n, *table.caption));
        }
        const int first = int(book.chunks.size());
        const std::optional<QStringList> header =
            table.rows.isEmpty() ? std::nullopt : std::optional<QStringList>(table.rows.first());
        for (qsizetype r = 0; r < table.rows.size(); ++r) {
            const QStringList &row = table.rows[r];
            if (std::all_of(row.begin(), row.end(), [](const QString &cell) { return cell.isEmpty(); }))
                continue;
            const QString spoken = BookComposer::spoken(row, r == 0 ? std::nullopt : header);
            const int n = add(spoken, SpeechPause::paragraph, std::nullopt, block.pageAt(r));
            QStringList printed;
            for (const QString &cell : row)
                if (!cell.isEmpty())
                    printed.append(cell);
            book.printed.insert(n, printed.join(u' '));
            const QString tag = r == 0 ? u"th"_qs : u"td"_qs;
            QString html = u"<tr class=\"s\" id=\"s"_qs + number(n) + u"\" data-s=\""_qs + number(n) + u"\">"_qs;
            for (const QString &cell : row)
                html += u'<' + tag + u'>' + BookComposer::escape(cell) + u"</"_qs + tag + u'>';
            line(html + u"</tr>"_qs);
        }
        line(u"</table></figure>"_qs);
        if (book.chunks.size() > first)
            book.tables.append({first, int(book.chunks.size())});
    }

    void figure(const Block &block, const Figure &figure, int index)
    {
        const auto image = m_images.constFind(index);
        if (image == m_images.cend()) {
            line(u"<p>"_qs + sentences(figure.caption, block, 0) + u"</p>"_qs);
            return;
        }
        line(u"<figure class=\"picture\">"_qs + img(*image, figure.caption) + u"><figcaption>"_qs
             + sentences(figure.caption, block, 0) + u"</figcaption></figure>"_qs);
    }

    void equation(const Block &block, const Equation &equation, int index)
    {
        const auto image = m_images.constFind(index);
        if (image == m_images.cend()) {
            const QString &text = equation.source.isEmpty() ? block.text : equation.source;
            line(u"<p>"_qs + sentences(text, block, 0) + u"</p>"_qs);
            return;
        }
        const QString spoken = equation.spoken();
        const int n = add(spoken, SpeechPause::paragraph, std::nullopt, block.page);
        QString html = u"<div class=\"equation s\" id=\"s"_qs + number(n) + u"\" data-s=\""_qs + number(n) + u"\">"_qs
                     + img(*image, spoken.chopped(spoken.isEmpty() ? 0 : 1));
        if (equation.bodySize > 0)
            html += u" style=\"width: "_qs + Numbers::format("%.2f", image->width / equation.bodySize) + u"em\""_qs;
        html += u'>';
        if (!equation.numbers.isEmpty()) {
            QStringList numbers;
            for (const QString &number : equation.numbers)
                numbers.append(u'(' + BookComposer::escape(number) + u')');
            html += u"<span class=\"number\">"_qs + numbers.join(u"<br>"_qs) + u"</span>"_qs;
        }
        line(html + u"</div>"_qs);
    }

private:
    void line(const QString &html)
    {
        book.body += html;
        book.body += u'\n';
    }

    static QString element(const QString &tag, int n, const QString &text)
    {
        return u'<' + tag + u" class=\"s\" id=\"s"_qs + number(n) + u"\" data-s=\""_qs + number(n) + u"\">"_qs
             + BookComposer::escape(text) + u"</"_qs + tag + u'>';
    }

    // The img element without its closing ">".
    static QString img(const BookImage &image, const QString &alt)
    {
        return u"<img src=\""_qs + image.source + u"\" alt=\""_qs + BookComposer::escape(alt) + u"\" width=\""_qs
             + whole(image.width) + u"\" height=\""_qs + whole(image.height) + u'"';
    }

    const QHash<int, BookImage> &m_images;
    qsizetype m_offset = 0;
};

} // namespace

ComposedBook BookComposer::compose(const Book &book, const QString &fallbackTitle,
                                   const QHash<int, BookImage> &images) const
{
    Composition c(images);
    c.book.title = book.title.value_or(fallbackTitle);
    for (qsizetype i = 0; i < book.blocks.size(); ++i) {
        const Block &block = book.blocks[i];
        const BlockKind &kind = block.kind;
        if (const auto *heading = kind.asHeading())
            c.heading(block, heading->level);
        else if (kind.isParagraph())
            c.paragraph(block);
        else if (kind.isFootnote())
            c.footnote(block);
        else if (const Table *table = kind.asTable())
            c.table(block, *table);
        else if (const Figure *figure = kind.asFigure())
            c.figure(block, *figure, int(i));
        else if (const Equation *equation = kind.asEquation())
            c.equation(block, *equation, int(i));
    }
    return c.book;
}

QString BookComposer::escape(const QString &text)
{
    // By code unit, not by grapheme: a quote carrying a combining mark still ends an attribute
    // value for the HTML parser, so it must not slip through unescaped.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"_qs; break;
        case u'<': out += u"&lt;"_qs; break;
        case u'>': out += u"&gt;"_qs; break;
        case u'"': out += u"&quot;"_qs; break;
        default: out += c;
        }
    }
    return out;
}

BookComposer::NoteMark BookComposer::noteMark(const QString &text)
{
    static const Regex pattern(u"^(?:[0-9]{1,3}(?![0-9]|[.,][0-9])\\.?|[*\u2020\u2021\u00A7]+)\\s*"_qs);
    const std::optional<Regex::Match> match = pattern.firstMatch(text);
    if (!match || match->range().end() >= text.size())
        return {std::nullopt, text};
    QString mark = Text::trimSpaces(QStringView(text).mid(match->range().start, match->range().length));
    if (mark.endsWith(u'.'))
        mark.chop(1);
    return {mark, text.mid(match->range().end())};
}

QString BookComposer::spoken(const QStringList &row, const std::optional<QStringList> &header)
{
    QStringList parts;
    if (!header) {
        for (const QString &cell : row)
            if (!cell.isEmpty())
                parts.append(cell);
        return u"Columns: "_qs + parts.join(u", "_qs) + u'.';
    }
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (row[i].isEmpty())
            continue;
        const QString name = header->value(i);
        parts.append(name.isEmpty() ? row[i] : name + u": "_qs + row[i]);
    }
    return parts.join(u". "_qs) + u'.';
}
