#include <TavixCore/SentenceSplitter.h>

namespace {

using Text::Range;

char32_t first(QStringView character) { return character.isEmpty() ? 0 : Text::codePoints(character).first(); }

bool isMark(QStringView c) { return c == u"." || c == u"?" || c == u"!"; }
bool isWhite(QStringView c) { return !c.isEmpty() && Text::isWhiteSpace(first(c)); }
bool isLowerLetter(QStringView c) { return Text::isLetter(first(c)) && Text::isLower(first(c)); }
bool isUpperLetter(QStringView c) { return Text::isLetter(first(c)) && Text::isUpper(first(c)); }
bool isAlphanumeric(QStringView c) { return Text::isLetter(first(c)) || Text::isNumber(first(c)); }

// The text's characters as whole graphemes, with their UTF-16 ranges.
struct Characters {
    QStringView text;
    QList<Range> at;

    qsizetype size() const { return at.size(); }
    QStringView operator[](qsizetype i) const { return text.mid(at[i].start, at[i].length); }
    qsizetype offset(qsizetype i) const { return i < at.size() ? at[i].start : text.size(); }
};

// Whether the mark at character `mark`, followed by white space and then character `next`, ends
// the sentence.
bool endsSentence(const Characters &cs, qsizetype mark, qsizetype next)
{
    const QStringView m = cs[mark];
    const QStringView n = cs[next];
    if (m != u".")
        return !isLowerLetter(n);
    if (isLowerLetter(n))
        return false;

    qsizetype from = mark;
    while (from > 0 && !isWhite(cs[from - 1]))
        --from;
    while (from < mark && !isAlphanumeric(cs[from]))
        ++from;
    if (from == mark)
        return true;
    const QString word = cs.text.mid(cs.offset(from), cs.offset(mark) - cs.offset(from)).toString();
    if (SentenceSplitter::abbreviations().contains(Text::lower(word)))
        return false;

    const QStringList pieces = word.split(u'.');
    const bool initials = std::all_of(pieces.begin(), pieces.end(), [](const QString &piece) {
        return Text::graphemeCount(piece) == 1 && isUpperLetter(piece);
    });
    return !initials;
}

} // namespace

const QSet<QString> &SentenceSplitter::closers()
{
    static const QSet<QString> set{u")"_qs, u"\""_qs, u"'"_qs, u"\u201D"_qs, u"\u2019"_qs, u"]"_qs};
    return set;
}

const QSet<QString> &SentenceSplitter::abbreviations()
{
    static const QSet<QString> set{
        u"al"_qs,   u"dr"_qs,   u"mr"_qs,   u"mrs"_qs, u"ms"_qs,   u"prof"_qs, u"st"_qs,   u"jr"_qs,
        u"sr"_qs,   u"approx"_qs, u"etc"_qs, u"ca"_qs, u"ibid"_qs, u"vol"_qs,  u"ed"_qs,   u"eds"_qs,
        u"e.g"_qs,  u"i.e"_qs,  u"fig"_qs,  u"figs"_qs, u"eq"_qs,  u"eqs"_qs,  u"sec"_qs,  u"no"_qs,
        u"nos"_qs,  u"vs"_qs,   u"cf"_qs,   u"pp"_qs,  u"p"_qs,    u"ch"_qs,   u"inc"_qs,  u"ltd"_qs,
        u"co"_qs,   u"et"_qs,   u"viz"_qs,  u"resp"_qs, u"tab"_qs, u"ref"_qs,  u"refs"_qs, u"dept"_qs,
        u"univ"_qs, u"gen"_qs,  u"col"_qs,  u"lt"_qs,  u"sgt"_qs,  u"rev"_qs,  u"hon"_qs};
    return set;
}

QList<Text::Range> SentenceSplitter::ranges(const QString &text)
{
    const Characters cs{text, Text::graphemes(text)};
    const qsizetype n = cs.size();
    QList<Range> out;

    qsizetype start = 0;
    while (start < n && isWhite(cs[start]))
        ++start;
    if (start == n)
        return out;

    qsizetype i = start;
    while (i < n) {
        if (!isMark(cs[i])) {
            ++i;
            continue;
        }
        const qsizetype mark = i;
        qsizetype end = i;
        while (end < n && isMark(cs[end]))
            ++end;
        while (end < n && closers().contains(cs[end].toString()))
            ++end;
        if (end == n)
            break;
        if (!isWhite(cs[end])) {
            i = end;
            continue;
        }
        qsizetype next = end;
        while (next < n && isWhite(cs[next]))
            ++next;
        if (next == n)
            break;
        if (endsSentence(cs, mark, next)) {
            out.append({cs.offset(start), cs.offset(end) - cs.offset(start)});
            start = next;
        }
        i = end;
    }

    qsizetype last = n;
    while (last > start && isWhite(cs[last - 1]))
        --last;
    if (last > start)
        out.append({cs.offset(start), cs.offset(last) - cs.offset(start)});
    return out;
}

QStringList SentenceSplitter::sentences(const QString &text)
{
    QStringList out;
    for (const Range &r : ranges(text))
        out.append(text.mid(r.start, r.length));
    return out;
}
