#include <TavixCore/HeadingTests.h>

#include <TavixCore/EquationWords.h>
#include <TavixCore/LayoutSupport.h>
#include <TavixCore/TextTests.h>

#include <Foundation/Text.h>

namespace Layout {
namespace {

// Words of a text: runs of characters that are letters or numeric.
QStringList lettersAndNumbers(const QString &text)
{
    QStringList words;
    QString word;
    for (const Text::Range &r : Text::graphemes(text)) {
        const QStringView character = QStringView(text).sliced(r.start, r.length);
        const char32_t c = firstCodePoint(character);
        if (Text::isLetter(c) || Text::isNumeric(c)) {
            word += character;
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

std::optional<qint64> integer(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

const QSet<QString> &knownHeadings()
{
    static const QSet<QString> names{u"abstract"_qs, u"references"_qs, u"bibliography"_qs,
                                     u"acknowledgments"_qs, u"acknowledgements"_qs, u"acknowledgment"_qs,
                                     u"acknowledgement"_qs, u"contents"_qs, u"summary"_qs};
    return names;
}

const QStringList &months()
{
    static const QStringList names{u"january"_qs, u"february"_qs, u"march"_qs, u"april"_qs,
                                   u"may"_qs, u"june"_qs, u"july"_qs, u"august"_qs,
                                   u"september"_qs, u"october"_qs, u"november"_qs, u"december"_qs};
    return names;
}

const QString &chapterLabel()
{
    static const QString pattern =
        u"^(Chapter|Appendix|Part) +([0-9]{1,3}|[IVXLC]{1,7}|[A-Z]|"_qs + spelledWords() + u")"_qs;
    return pattern;
}

const QString &partLabel()
{
    static const QString pattern =
        u"^Part +([0-9]{1,3}|[IVXLC]{1,7}|[A-Z]|"_qs + spelledWords() + u")(\\.|:|$)"_qs;
    return pattern;
}

const Regex &partLabelPattern()
{
    static const Regex re(partLabel());
    return re;
}

bool isChapterLabel(const QString &text)
{
    static const Regex re(chapterLabel() + u"\\.?$"_qs);
    return re.contains(text);
}

bool isCapitalLabel(const QString &text)
{
    static const Regex re(u"^(CHAPTER|APPENDIX|PART) +([0-9]{1,3}|[IVXLC]{1,7}|[A-Z]|"_qs
                          + Text::upper(spelledWords()) + u")\\.?$"_qs);
    return re.contains(text);
}

std::optional<QString> bareNumber(const QString &text)
{
    static const Regex re(u"^([0-9]{1,3}|[A-Z])$"_qs);
    if (re.contains(text))
        return text;
    const QString lowered = Text::lower(text);
    const qsizetype p = spelled().indexOf(lowered);
    if (p >= 0 && text != lowered)
        return QString::number(p + 1);
    return std::nullopt;
}

bool isHeadingShaped(QStringView text)
{
    static const Regex numbered(u"^[0-9]{1,2}\\.? \\p{Lu}"_qs);
    const QList<Text::Range> characters = Text::graphemes(text);
    if (characters.size() > 80 || characters.isEmpty())
        return false;
    auto at = [&](const Text::Range &r) { return text.sliced(r.start, r.length); };
    const QStringView last = at(characters.last());
    if (last.size() == 1 && QStringView(u".,;:").contains(last[0]))
        return false;
    qsizetype visible = 0, letters = 0;
    for (const Text::Range &r : characters) {
        const QStringView character = at(r);
        if (character.size() == 1 && QStringView(u"=<>+^_\\{}|").contains(character[0]))
            return false;
        const char32_t c = firstCodePoint(character);
        if (!Text::isWhiteSpace(c)) {
            ++visible;
            letters += Text::isLetter(c) ? 1 : 0;
        }
    }
    if (!startsUpper(text) && !numbered.contains(text.toString()))
        return false;
    return double(letters) >= 0.6 * double(visible);
}

bool isHeadLine(QStringView text)
{
    static const Regex dotted(u"^[0-9]{1,2}(\\.[0-9]{1,2})+\\.? +(?=\\p{Lu})"_qs);
    const QString whole = text.toString();
    if (const auto match = dotted.firstMatch(whole))
        return isHeadingShaped(QStringView(whole).sliced(match->range().end()));
    return isHeadingShaped(text);
}

bool isDate(QStringView text)
{
    if (chars(text) > 40)
        return false;
    // A date in digits, year first: "2022-07-05", "1999/10/29".
    static const Regex numeric(u"^(19|20)[0-9]{2}([-/.])(0?[1-9]|1[0-2])\\2(0?[1-9]|[12][0-9]|3[01])$"_qs);
    if (numeric.contains(Text::trimSpaces(text)))
        return true;
    const QStringList words = lettersAndNumbers(Text::lower(text));
    bool month = false, year = false;
    for (const QString &word : words) {
        month = month || months().contains(word);
        if (chars(word) == 4 && (word.startsWith(u"19") || word.startsWith(u"20"))) {
            bool numeric = true;
            for (const Text::Range &r : Text::graphemes(word))
                numeric = numeric && Text::isNumeric(firstCodePoint(QStringView(word).sliced(r.start, r.length)));
            year = year || numeric;
        }
    }
    return month && year;
}

std::optional<QString> headingNumber(const QString &text)
{
    static const Regex spelledLabel(u"^(Chapter|Appendix|Part) +("_qs + spelledWords() + u")(?=\\.?(:| ))"_qs);
    static const Regex numbered(
        u"^((Chapter|Appendix|Part) +)?([0-9]{1,3}|[IVXLC]{1,7}|[A-Z])(\\.[0-9]{1,3})*(?=\\.?(:| ))"_qs);
    if (const auto match = spelledLabel.firstMatch(text)) {
        const QStringList pieces = match->captured(text).split(u' ', Qt::SkipEmptyParts);
        const qsizetype p = spelled().indexOf(Text::lower(pieces.last()));
        if (p >= 0)
            return QString::number(p + 1);
    }
    if (const auto match = numbered.firstMatch(text))
        return match->captured(text).split(u' ', Qt::SkipEmptyParts).last();
    return std::nullopt;
}

std::optional<RunInHead> runInHead(const QString &text)
{
    static const Regex re(u"^[0-9]{1,2}\\) +[^:]{1,60}: +(?=\\p{Lu})"_qs);
    const auto match = re.firstMatch(text);
    if (!match)
        return std::nullopt;
    const QString head = Text::trimSpaces(match->captured(text)).chopped(1);
    const qsizetype close = head.indexOf(u')');
    const auto number = integer(head.left(close));
    if (!number || !isHeadingShaped(Text::trimSpaces(QStringView(head).sliced(close + 1))))
        return std::nullopt;
    return RunInHead{head, *number, match->range().end()};
}

std::optional<AmsRunInHead> amsRunInHead(const QString &text)
{
    static const Regex re(u"^[0-9]{1,2}\\.[0-9]{1,2}\\. +[^.]{1,60}\\. +(?=\\p{Lu})"_qs);
    const auto match = re.firstMatch(text);
    if (!match)
        return std::nullopt;
    const QString head = Text::trimSpaces(match->captured(text)).chopped(1);
    const qsizetype space = head.indexOf(u' ');
    if (space < 0)
        return std::nullopt;
    const QStringList parts = head.left(space).split(u'.', Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    const auto section = integer(parts[0]);
    const auto number = integer(parts[1]);
    const QString title = Text::trimSpaces(QStringView(head).sliced(space));
    if (!section || !number || !isHeadingShaped(title))
        return std::nullopt;
    const QStringList words = title.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty() || abbreviations().contains(words.last()))
        return std::nullopt;
    return AmsRunInHead{head, *section, *number, match->range().end()};
}

} // namespace Layout
