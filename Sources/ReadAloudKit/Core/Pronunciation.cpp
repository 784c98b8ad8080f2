/*
 * Replaces written forms in a text by what to speak, and converts the list of pairs to and from
 * JSON. apply() filters the entries through active(), builds one regular expression with an
 * alternative per form, then walks the matches from left to right, copying the text between them.
 * Pattern, duplicate check and lookup of the matched entry all rest on matchesCase(), so a change
 * to the case rule has to suit all three. Reading is all or nothing: one malformed entry rejects
 * the document.
 */
#include <Core/Pronunciation.h>

#include <Foundation/Regex.h>
#include <Foundation/Text.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {

bool isTrimmed(QChar c)
{
    return Text::isWhiteSpace(c.unicode());
}

// White space and line breaks off both ends.
QString trimmed(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isTrimmed(text[start]))
        ++start;
    while (end > start && isTrimmed(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Every ASCII character other than a letter or digit is quoted (all metacharacters are ASCII),
// so the form matches literally.
QString escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 && !((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')))
            out += u'\\';
        out += c;
    }
    return out;
}

std::optional<Regex> pattern(const QList<Pronunciation> &active)
{
    QList<Pronunciation> sorted = active;
    // The first alternative that fits wins, so longer forms must come first: with "St" ahead of
    // "St. John", the longer form would never be reached.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Pronunciation &a, const Pronunciation &b) {
        return Text::graphemeCount(a.written) > Text::graphemeCount(b.written);
    });
    QStringList alternatives;
    for (const Pronunciation &entry : sorted) {
        const QString form = escaped(entry.written);
        // The inline group limits case folding to this one alternative.
        alternatives.append(entry.matchesCase() ? form : QStringLiteral("(?i:") + form + u')');
    }
    // Lookarounds serve where \b would not: "C++" before a space ends in no word boundary, yet has
    // to match. Digits count as part of a word, so "cat" is not found in "cat5".
    const QString source = QStringLiteral("(?<![\\p{L}\\p{N}])(?:") + alternatives.join(u'|')
        + QStringLiteral(")(?![\\p{L}\\p{N}])");
    if (!Regex::isValid(source))
        return std::nullopt;
    return Regex(source);
}

std::optional<qint64> integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Whole numbers up to 9e15 lie below 2^53, where a double holds each integer exactly. A value
    // such as 1.5 is refused.
    if (d != std::floor(d) || std::abs(d) > 9e15)
        return std::nullopt;
    return qint64(d);
}

} // namespace

bool Pronunciation::matchesCase() const
{
    // "Polish" differs from its lower-case form and matches only itself, while "polish" also
    // matches "Polish" and "POLISH".
    return written != Text::lower(written);
}

QList<Pronunciation> PronunciationList::active() const
{
    QList<Pronunciation> result;
    QStringList keys;
    for (const Pronunciation &entry : entries) {
        const QString form = trimmed(entry.written);
        if (form.isEmpty())
            continue;
        Pronunciation kept = entry;
        kept.written = form;
        kept.spoken = trimmed(entry.spoken);
        // The first of several equal forms wins. "US" and "us" have different keys, so both stay.
        // An empty spoken form is kept too, and removes the word from the text.
        const QString key = kept.matchesCase() ? form : Text::lower(form);
        if (keys.contains(key))
            continue;
        keys.append(key);
        result.append(kept);
    }
    return result;
}

QString PronunciationList::apply(const QString &text) const
{
    const QList<Pronunciation> entries = active();
    if (entries.isEmpty() || text.isEmpty())
        return text;
    const std::optional<Regex> regex = pattern(entries);
    if (!regex)
        return text;
    QString result;
    qsizetype cursor = 0;
    for (const Regex::Match &match : regex->allMatches(text)) {
        const QString found = match.captured(text);
        // The match does not tell which alternative fitted, so the entries are searched again, in
        // list order and not by length: with both "us" and "US" listed, the earlier one takes
        // "US".
        const auto accepting = std::find_if(entries.begin(), entries.end(), [&](const Pronunciation &entry) {
            return entry.matchesCase() ? entry.written == found : Text::lower(entry.written) == Text::lower(found);
        });
        // The cursor stays put here, so the next copy carries the found text through unchanged.
        if (accepting == entries.end())
            continue;
        result += QStringView(text).mid(cursor, match.range().start - cursor);
        result += accepting->spoken;
        cursor = match.range().end();
    }
    result += QStringView(text).mid(cursor);
    // Closes the gap left by an empty spoken form: "a um b" without "um" is "a  b", then "a b". It
    // runs over the whole text, so double spaces that were there before shrink as well.
    static const Regex spaces(QStringLiteral("  +"));
    return spaces.replaceAll(result, QStringLiteral(" "));
}

std::optional<PronunciationList> PronunciationListReader::read(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const std::optional<qint64> fileVersion = integer(root.value(QStringLiteral("version")));
    if (!fileVersion || !root.value(QStringLiteral("entries")).isArray())
        return std::nullopt;
    QList<Pronunciation> entries;
    for (const QJsonValue &value : root.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject object = value.toObject();
        const QJsonValue written = object.value(QStringLiteral("written"));
        const QJsonValue spoken = object.value(QStringLiteral("spoken"));
        if (!value.isObject() || !written.isString() || !spoken.isString())
            return std::nullopt;
        entries.append(Pronunciation(written.toString(), spoken.toString()));
    }
    if (*fileVersion > version)
        return std::nullopt;
    return PronunciationList(entries);
}

std::optional<QByteArray> PronunciationListReader::write(const PronunciationList &list)
{
    QJsonArray entries;
    // Entries are written as they stand, blanks and repeats included, so that reading gives back
    // an equal list; the ids are new, but equality ignores them.
    for (const Pronunciation &entry : list.entries)
        entries.append(QJsonObject{{QStringLiteral("spoken"), entry.spoken}, {QStringLiteral("written"), entry.written}});
    const QJsonObject root{{QStringLiteral("entries"), entries}, {QStringLiteral("version"), version}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
