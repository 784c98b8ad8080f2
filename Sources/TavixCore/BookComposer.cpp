#include <TavixCore/BookComposer.h>

#include <TavixCore/LayoutAnalyzer.h>
#include <TavixCore/SentenceSplitter.h>
#include <TavixCore/SideBySide.h>

#include <Foundation/Numbers.h>
#include <Foundation/Regex.h>
#include <Foundation/Text.h>

#include <cmath>
#include <vector>

namespace {

QString number(qint64 n) { return QString::number(n); }
QString whole(double points) { return QString::number(qint64(std::llround(points))); }

// & < > and " as entities, appended to `out`.
void appendEscaped(QString &out, QStringView text)
{
    // By code unit, not by grapheme: a quote carrying a combining mark still ends an attribute
    // value for the HTML parser, so it must not slip through unescaped.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QStringView entity;
        switch (text[i].unicode()) {
        case u'&': entity = u"&amp;"; break;
        case u'<': entity = u"&lt;"; break;
        case u'>': entity = u"&gt;"; break;
        case u'"': entity = u"&quot;"; break;
        default: continue;
        }
        out += text.sliced(plain, i - plain);
        out += entity;
        plain = i + 1;
    }
    out += text.sliced(plain);
}

// What one block reads aloud sentence by sentence, worked out for every block side by side
// before the book is written out in order.
struct Spoken {
    QString text;                   // split into sentences
    qsizetype base = 0;             // where `text` starts in the block's text
    QList<Text::Range> sentences;   // of `text`
    bool item = false;              // a paragraph led by a bullet
    std::optional<QString> mark;    // a footnote's mark
};

Spoken spokenOf(const Block &block, bool pictured)
{
    Spoken spoken;
    const BlockKind &kind = block.kind;
    if (kind.isParagraph()) {
        spoken.text = block.text;
        const QStringView bullet = Text::firstGrapheme(block.text);
        if (!bullet.isEmpty() && LayoutAnalyzer::bullets().contains(bullet.toString())) {
            spoken.text = Text::trimSpaces(QStringView(block.text).mid(bullet.size()));
            spoken.base = std::max<qsizetype>(block.text.indexOf(spoken.text), 0);
            spoken.item = true;
        }
    } else if (kind.isFootnote()) {
        BookComposer::NoteMark note = BookComposer::noteMark(block.text);
        spoken.base = block.text.size() - note.rest.size();
        spoken.text = std::move(note.rest);
        spoken.mark = std::move(note.mark);
    } else if (const Figure *figure = kind.asFigure()) {
        spoken.text = figure->caption;
    } else if (const Equation *equation = kind.asEquation()) {
        if (pictured)
            return spoken;
        spoken.text = equation->source.isEmpty() ? block.text : equation->source;
    } else {
        return spoken;
    }
    spoken.sentences = SentenceSplitter::ranges(spoken.text);
    return spoken;
}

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

    // The sentences as chunks, written as spans joined by one space.
    void sentences(const Spoken &spoken, const Block &block)
    {
        const QList<Text::Range> &ranges = spoken.sentences;
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            const QString sentence = spoken.text.mid(ranges[i].start, ranges[i].length);
            const SpeechPause pause = i + 1 == ranges.size() ? SpeechPause::paragraph : SpeechPause::sentence;
            const int n = add(sentence, pause, std::nullopt, block.pageAt(spoken.base + ranges[i].start));
            if (i > 0)
                book.body += u' ';
            element(u"span", n, sentence);
        }
    }

    void heading(const Block &block, qint64 level)
    {
        const int n = add(block.text, SpeechPause::paragraph, int(std::max<qint64>(level - 1, 0)), block.page);
        const QString tag = u"h"_qs + number(std::min<qint64>(std::max<qint64>(level, 1), 5));
        element(tag, n, block.text);
        book.body += u'\n';
    }

    void paragraph(const Block &block, const Spoken &spoken)
    {
        book.body += spoken.item ? u"<p class=\"item\">" : u"<p>";
        sentences(spoken, block);
        book.body += u"</p>\n";
    }

    void footnote(const Block &block, const Spoken &spoken)
    {
        const int first = int(book.chunks.size());
        book.body += u"<aside class=\"note\">";
        if (spoken.mark) {
            book.body += u"<span class=\"mark\">";
            appendEscaped(book.body, *spoken.mark);
            book.body += u"</span> ";
        }
        sentences(spoken, block);
        book.body += u"</aside>\n";
        if (book.chunks.size() > first)
            book.footnotes.append({first, int(book.chunks.size())});
    }

    void table(const Block &block, const Table &table)
    {
        line(u"<figure class=\"table\"><table>"_qs);
        if (table.caption) {
            const int n = add(*table.caption, SpeechPause::paragraph, std::nullopt, block.page);
            element(u"caption", n, *table.caption);
            book.body += u'\n';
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

    void figure(const Block &block, const Figure &figure, const Spoken &spoken, int index)
    {
        const auto image = m_images.constFind(index);
        if (image == m_images.cend()) {
            paragraph(block, spoken);
            return;
        }
        book.body += u"<figure class=\"picture\">";
        book.body += img(*image, figure.caption);
        book.body += u"><figcaption>";
        sentences(spoken, block);
        book.body += u"</figcaption></figure>\n";
    }

    void equation(const Block &block, const Equation &equation, const Spoken &spoken, int index)
    {
        const auto image = m_images.constFind(index);
        if (image == m_images.cend()) {
            paragraph(block, spoken);
            return;
        }
        const QString spokenText = equation.spoken();
        const int n = add(spokenText, SpeechPause::paragraph, std::nullopt, block.page);
        QString html = u"<div class=\"equation s\" id=\"s"_qs + number(n) + u"\" data-s=\""_qs + number(n) + u"\">"_qs
                     + img(*image, spokenText.chopped(spokenText.isEmpty() ? 0 : 1));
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

    void element(QStringView tag, int n, const QString &text)
    {
        QString &out = book.body;
        const QString id = number(n);
        out += u'<';
        out += tag;
        out += u" class=\"s\" id=\"s";
        out += id;
        out += u"\" data-s=\"";
        out += id;
        out += u"\">";
        appendEscaped(out, text);
        out += u"</";
        out += tag;
        out += u'>';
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
    // Splitting into sentences is most of the work, and each block's own.
    const qsizetype count = book.blocks.size();
    std::vector<Spoken> spoken(static_cast<size_t>(count));
    sideBySide(count, [&](qsizetype i) { spoken[size_t(i)] = spokenOf(book.blocks[i], images.contains(int(i))); });

    Composition c(images);
    c.book.title = book.title.value_or(fallbackTitle);
    for (qsizetype i = 0; i < count; ++i) {
        const Block &block = book.blocks[i];
        const BlockKind &kind = block.kind;
        const Spoken &own = spoken[size_t(i)];
        if (const auto *heading = kind.asHeading())
            c.heading(block, heading->level);
        else if (kind.isParagraph())
            c.paragraph(block, own);
        else if (kind.isFootnote())
            c.footnote(block, own);
        else if (const Table *table = kind.asTable())
            c.table(block, *table);
        else if (const Figure *figure = kind.asFigure())
            c.figure(block, *figure, own, int(i));
        else if (const Equation *equation = kind.asEquation())
            c.equation(block, *equation, own, int(i));
    }
    return std::move(c.book);
}

QString BookComposer::escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text);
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
