#include <TavixCore/KeyedText.h>

#include <Foundation/Text.h>

#include <algorithm>

namespace {

bool kept(char32_t c) { return Text::isLetter(c) || Text::isMark(c) || Text::isNumber(c); }

} // namespace

QString KeyedText::key(QStringView text)
{
    QString out;
    for (char32_t c : Text::codePoints(Text::lower(Text::nfkc(text))))
        if (kept(c))
            out.append(QString::fromUcs4(&c, 1));
    return out;
}

KeyedText::KeyedText(QStringView text)
{
    for (const Text::Range &g : Text::graphemes(text)) {
        const QStringView character = text.mid(g.start, g.length);
        // Plain ASCII letters and digits are their own key; the rest goes through NFKC.
        if (g.length == 1 && character.front().unicode() < 0x80) {
            const char16_t c = character.front().unicode();
            if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
                keys.append(c);
            else if (c >= u'A' && c <= u'Z')
                keys.append(c - u'A' + u'a');
            else
                continue;
            starts.append(g.start);
            ends.append(g.end());
            continue;
        }
        for (char32_t c : Text::codePoints(Text::lower(Text::nfkc(character)))) {
            if (!kept(c))
                continue;
            keys.append(c);
            starts.append(g.start);
            ends.append(g.end());
        }
    }
}

std::optional<qsizetype> KeyedText::find(const char32_t *slice, qsizetype length, qsizetype from) const
{
    if (length <= 0)
        return std::nullopt;
    from = std::max<qsizetype>(from, 0);
    const char32_t *begin = keys.constData();
    for (qsizetype i = from; i + length <= keys.size(); ++i)
        if (begin[i] == slice[0] && std::equal(slice + 1, slice + length, begin + i + 1))
            return i;
    return std::nullopt;
}

std::optional<qsizetype> KeyedText::find(const QList<char32_t> &slice, qsizetype from) const
{
    return find(slice.constData(), slice.size(), from);
}
