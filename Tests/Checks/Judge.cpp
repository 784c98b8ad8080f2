#include "Judge.h"

#include <QRegularExpression>

namespace Judge {

namespace {

QRegularExpression whole(const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

} // namespace

QString text(const QString &line) { return QRegularExpression::escape(line); }

QStringList texts(const QStringList &lines)
{
    QStringList patterns;
    for (const QString &line : lines)
        patterns << text(line);
    return patterns;
}

Rule only(const QStringList &expected)
{
    return [expected](const QStringList &lines) -> std::optional<QString> {
        if (lines != expected)
            return QStringLiteral("the report is not only: ") + expected.join(QStringLiteral(" / "));
        return std::nullopt;
    };
}

Command unchanged(const QString &file) { return {QStringLiteral("cmp"), {file, QStringLiteral("{fixtures}/") + file}}; }

std::optional<QStringList> match(const QStringList &lines, const QString &pattern)
{
    const QRegularExpression expression = whole(pattern);
    for (const QString &line : lines)
        if (const QRegularExpressionMatch m = expression.match(line); m.hasMatch())
            return m.capturedTexts();
    return std::nullopt;
}

QStringList inOrder(const QStringList &patterns, const QStringList &lines)
{
    QStringList wrong;
    qsizetype from = 0;
    for (const QString &pattern : patterns) {
        const QRegularExpression expression = whole(pattern);
        qsizetype at = from;
        while (at < lines.size() && !expression.match(lines[at]).hasMatch())
            ++at;
        if (at == lines.size()) {
            wrong << QStringLiteral("no line %1 after line %2").arg(pattern).arg(from);
            continue;
        }
        from = at + 1;
    }
    return wrong;
}

QStringList lines(const Expect &expect, const std::optional<QByteArray> &report)
{
    if (!expect.reported)
        return report ? QStringList{QStringLiteral("a report was written")} : QStringList();
    if (!report)
        return {QStringLiteral("no report")};
    QStringList wrong;
    if (!report->endsWith('\n'))
        wrong << QStringLiteral("the report does not end with a line feed");
    QStringList all = QString::fromUtf8(*report).split(u'\n');
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();

    wrong += inOrder(expect.lines, all);
    for (const QString &pattern : expect.absent + QStringList{QStringLiteral("timeout")})
        if (const std::optional<QStringList> found = match(all, pattern))
            wrong << QStringLiteral("a line %1 is there: %2").arg(pattern, found->first());
    if (expect.last && (all.isEmpty() || !whole(*expect.last).match(all.last()).hasMatch()))
        wrong << QStringLiteral("the last line is not %1").arg(*expect.last);
    for (const QString &pattern : expect.same) {
        const std::optional<QStringList> found = match(all, pattern);
        if (!found || found->size() < 3)
            wrong << QStringLiteral("no line %1").arg(pattern);
        else if ((*found)[1] != (*found)[2])
            wrong << QStringLiteral("different values in %1").arg(found->first());
    }
    for (const auto &rule : expect.rules)
        if (const std::optional<QString> failure = rule(all))
            wrong << *failure;
    return wrong;
}

} // namespace Judge
