/*
 * Writes page texts under marker lines for the model and turns a typed page range into page
 * numbers. block() takes the marker as a function, so current and earlier pages share one layout.
 * parse() splits at commas, has pieceRange() check each piece against the page count, and merges
 * the results; no state is kept between calls.
 */
#include <TavixClaude/PageMarkers.h>

#include <Foundation/Numbers.h>
#include <Foundation/Text.h>

#include <set>

namespace PageMarkers {

// ClaudeRequest spells out both marker forms in its instructions to the model, so a change here
// must be made there too.
QString open(qint64 number) { return QStringLiteral("=== TAVIX PAGE %1 ===").arg(number); }
QString earlier(qint64 number) { return QStringLiteral("=== EARLIER PAGE %1 ===").arg(number); }

// QString::trimmed() trims exactly the White_Space characters, line ends included.
bool isBlank(QStringView text) { return text.trimmed().isEmpty(); }

QString block(const QList<PageText> &pages, const std::function<QString(qint64)> &marker)
{
    QStringList pieces;
    for (const PageText &page : pages)
        if (!isBlank(page.text))
            pieces.append(marker(page.number) + u'\n' + page.text);
    return pieces.join(QStringLiteral("\n\n"));
}

namespace {

// The pages one comma-separated piece stands for; nothing when it is malformed.
std::optional<std::pair<qint64, qint64>> pieceRange(QString piece, qint64 count)
{
    // An en dash counts as a hyphen, so a range pasted from typeset text works.
    piece.replace(u'\u2013', u'-');
    const QStringList parts = piece.split(u'-');
    if (parts.size() != 1 && parts.size() != 2)
        return std::nullopt;
    QList<qint64> numbers;
    for (const QString &part : parts) {
        const std::optional<long long> number = Numbers::parseInteger(Text::trimSpaces(part));
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    }
    const qint64 first = numbers.first(), last = numbers.last();
    // A range may end past the last page but not start there: with 10 pages, "8-20" gives 8 to 10,
    // while "11" and "5-3" are malformed.
    if (first < 1 || last < first || first > count)
        return std::nullopt;
    return std::pair{first, std::min(last, count)};
}

} // namespace

std::optional<QList<qint64>> parse(QStringView range, qint64 count)
{
    const QString trimmed = Text::trimSpaces(range);
    if (trimmed.isEmpty() || Text::lower(trimmed) == u"all") {
        QList<qint64> all;
        for (qint64 page = 1; page <= count; ++page)
            all.append(page);
        // With a count of 0 this is an empty list, which differs from the nothing returned for a
        // malformed range.
        return all;
    }
    // The set sorts and removes repeats, so "3,1-3" gives 1, 2, 3.
    std::set<qint64> pages;
    for (const QString &piece : trimmed.split(u',', Qt::SkipEmptyParts)) {
        const auto span = pieceRange(piece, count);
        // One malformed piece rejects the whole range.
        if (!span)
            return std::nullopt;
        for (qint64 page = span->first; page <= span->second; ++page)
            pages.insert(page);
    }
    return QList<qint64>(pages.begin(), pages.end());
}

} // namespace PageMarkers
