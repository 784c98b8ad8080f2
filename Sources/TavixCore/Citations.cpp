/*
 * Removes in-text citations from speech text by running three regular expressions over it in turn.
 * The patterns are spliced from the string constants below and compiled once, on first use:
 * authors() feeds one(), which feeds the pattern list. Where filtering would leave nothing to say,
 * the input is kept.
 */
#include <TavixCore/Citations.h>

#include <Foundation/Regex.h>
#include <Foundation/Text.h>

#include <array>

namespace {

const QString name = u"(?:(?:van|von|de|der|den|la|le|di|da|du|el|al)\\s+)*\\p{Lu}[\\p{L}'\u2019\\-]+"_qs;
// Opens a group that authorTail closes, so neither piece is a valid pattern alone; the name placed
// between them becomes repeatable.
const QString joiner = u"(?:(?:,\\s+|,?\\s+(?:and|&)\\s+)"_qs;
const QString authorTail = u")*(?:\\s+et\\s+al\\.?)?"_qs;
const QString leadIn = u"(?:(?:e\\.g\\.|i\\.e\\.|see(?:\\s+also)?|cf\\.|for\\s+example|for\\s+a\\s+review,\\s+see)[,]?\\s+)?"_qs;
const QString years =
    u"(?:(?:1[89]|20)\\d{2}[a-z]?|in press|n\\.d\\.|forthcoming)(?:,\\s*(?:(?:1[89]|20)\\d{2}[a-z]?|in press|n\\.d\\.|forthcoming))*"_qs;
const QString locator = u"(?:,\\s*(?:p|pp|ch|chap|sec)\\.\\s*\\d+(?:\\s*[-\u2013]\\s*\\d+)?)"_qs;
const QString bracketed = u"\\s*\\[\\d+(?:\\s*[-\u2013,]\\s*\\d+)*\\]"_qs;

const std::array<Regex, 3> &patterns()
{
    // Each pattern also takes the white space before the citation, so "as shown (Smith, 2010)."
    // becomes "as shown."
    static const std::array<Regex, 3> list{
        Regex(bracketed),
        Regex(u"\\s*\\("_qs + Citations::one() + u"(?:\\s*;\\s*"_qs + Citations::one() + u")*\\)"_qs),
        Regex(u"\\s*\\("_qs + years + locator + u"?\\)"_qs),
    };
    return list;
}

bool hasLetterOrNumber(const QString &text)
{
    for (char32_t c : Text::codePoints(text))
        if (Text::isLetter(c) || Text::isNumber(c))
            return true;
    return false;
}

} // namespace

const QString &Citations::authors()
{
    static const QString pattern = name + joiner + name + authorTail;
    return pattern;
}

const QString &Citations::one()
{
    static const QString pattern = leadIn + authors() + u",?\\s+"_qs + years + locator + u'?';
    return pattern;
}

QString Citations::spoken(const QString &text)
{
    if (!text.contains(u'(') && !text.contains(u'['))
        return text;
    QString result = text;
    for (const Regex &pattern : patterns())
        result = pattern.replaceAll(result, QString());
    // Text in which nothing matched is returned untrimmed.
    if (result == text)
        return text;
    result = Text::trimSpaces(result);
    // Removed citations can leave commas behind: "a, , , b" shrinks to "a, , b" and then to "a,
    // b".
    for (qsizetype at; (at = result.indexOf(u", ,"_qs)) >= 0;)
        result.replace(at, 3, u","_qs);
    // A text that is just "[12]" would end up empty, so it is spoken as written.
    return hasLetterOrNumber(result) ? result : text;
}

QList<SpeechChunk> Citations::spoken(const QList<SpeechChunk> &chunks)
{
    QList<SpeechChunk> out = chunks;
    for (SpeechChunk &chunk : out)
        chunk.text = spoken(chunk.text);
    return out;
}
