// The runs of the read-mode checks: the password-locked PDF check on the encrypted fixture with the
// right password, with a wrong one, with none, and on a PDF that is not locked; the original-page
// pane check on a three-page book, on a page holding one sentence twice, and without the pane.

#include "Runs.h"

#include <TavixViewer/ViewerSettings.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using Judge::text;

namespace {

const QString encrypted = QStringLiteral("encrypted.pdf");
const QString password = QStringLiteral("secret");

// The password stays in the environment: no line holds it.
std::optional<QString> noPassword(const QStringList &lines)
{
    for (const QString &line : lines)
        if (line.contains(password))
            return QStringLiteral("a line holds the password: ") + line;
    return std::nullopt;
}

// The report's lines, in order, and nothing else.
std::function<std::optional<QString>(const QStringList &)> exactly(const QStringList &expected)
{
    return [expected](const QStringList &lines) -> std::optional<QString> {
        if (lines == expected)
            return std::nullopt;
        return QStringLiteral("the report is not exactly: ") + expected.join(QStringLiteral(" / "));
    };
}

CheckRun unlockRun(const QString &name, const QString &file, const QList<QPair<QString, QString>> &environment,
                   const QStringList &lines)
{
    return {name, {file}, {"--unlock-check", "u.txt", file}, environment, "u.txt", false, 280,
            Judge::Expect{.lines = lines, .last = text("done"), .rules = {noPassword}, .status = 0}};
}

// The dark theme was only lent: the stored theme, when there is one, is the automatic one again.
std::optional<QString> themeGivenBack(const QString &dir)
{
    QDirIterator files(dir + QStringLiteral("/home/.config"), {QStringLiteral("defaults.json")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonValue theme = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(ViewerSettings::themeKey));
        if (!theme.isUndefined() && theme.toString() != u"auto")
            return QStringLiteral("the stored page theme is %1").arg(theme.toString());
    }
    return std::nullopt;
}

// Every sentence lit on its own words: as many lit and right as there are sentences.
std::optional<QString> everySentenceRight(const QStringList &lines)
{
    const std::optional<QStringList> summary = Judge::match(lines, QStringLiteral("highlight sentences (\\d+) lit (\\d+) right (\\d+) dark 0 backwards 0"));
    if (!summary)
        return QStringLiteral("no highlight summary with nothing dark or backwards");
    if ((*summary)[1].toInt() < 1 || (*summary)[2] != (*summary)[1] || (*summary)[3] != (*summary)[1])
        return QStringLiteral("not every sentence lit right: ") + summary->first();
    const std::optional<QStringList> back = Judge::match(lines, QStringLiteral("step_back moved 0 of (\\d+) twins \\d+"));
    if (!back || (*back)[1] != (*summary)[1])
        return QStringLiteral("the backward pass moved, or left sentences out");
    return std::nullopt;
}

// Each page start's line shows its own page.
std::optional<QString> everyStartShown(const QStringList &lines)
{
    const QRegularExpression start(QRegularExpression::anchoredPattern(QStringLiteral("sentence (\\d+) page (-?\\d+) shown (-?\\d+)")));
    int count = 0;
    for (const QString &line : lines)
        if (const QRegularExpressionMatch m = start.match(line); m.hasMatch()) {
            ++count;
            if (m.captured(2) != m.captured(3))
                return QStringLiteral("the pane shows another page: ") + line;
        }
    return count > 0 ? std::nullopt : std::optional<QString>(QStringLiteral("no sentence lines"));
}

} // namespace

QList<CheckRun> readRuns()
{
    QList<CheckRun> runs;
    const QStringList opening = {"notice .*\\S.*", text("locked_at_open true"), "read_locked failed .*",
                                 text("locked_out true"), text("wrong_password_opens false"),
                                 text("same_session_while_locked true")};
    runs.append(unlockRun(QStringLiteral("unlock"), encrypted, {{"TAVIX_UNLOCK_CHECK_PASSWORD", password}},
                          opening
                              + QStringList{text("right_password_opens true"), text("page_view_shows_page true"),
                                            text("new_session true"), text("read_unlocked ready"), text("done")}));
    const QStringList staysLocked = {text("right_password_opens false"), text("page_view_shows_page false"),
                                     text("new_session false"), "read_unlocked failed .*", text("done")};
    runs.append(unlockRun(QStringLiteral("unlock.noPassword"), encrypted, {}, opening + staysLocked));
    runs.append(unlockRun(QStringLiteral("unlock.wrongPassword"), encrypted, {{"TAVIX_UNLOCK_CHECK_PASSWORD", "secret-ish"}},
                          opening + staysLocked));
    // A PDF without a password: nothing to unlock, and the one session stays.
    runs.append(unlockRun(QStringLiteral("unlock.notLocked"), QStringLiteral("one-column.pdf"), {},
                          {text("notice none"), text("locked_at_open false"), text("read_locked ready"), text("locked_out false"),
                           text("wrong_password_opens true"), text("same_session_while_locked true"),
                           text("right_password_opens false"), text("page_view_shows_page true"), text("new_session false"),
                           text("read_unlocked ready"), text("done")}));

    const QString book = QStringLiteral("book.pdf");
    runs.append({QStringLiteral("original"), {book}, {"--original-check", "o.txt", "--original", book}, {}, "o.txt", true, 240,
                 Judge::Expect{
                     .lines = {text("original_shown true"), "widths book [1-9]\\d* original [1-9]\\d*", text("sentence 0 page 0 shown 0"),
                               "sentence \\d+ page 1 shown 1", "sentence \\d+ page 2 shown 2", text("pages_right 3 of 3"),
                               text("moves_within_page 0"), "highlight sentences \\d+ lit \\d+ right \\d+ dark 0 backwards 0",
                               "step_back moved 0 of \\d+ twins 0", "annotations_before 0 after 0", text("single_column true"),
                               "redraw_highlight [1-9]\\d* page (\\d+) want \\1 same_document true",
                               "dark sheets [1-9]\\d* white 0 page (\\d+) kept \\1",
                               // Away to the fourth sentence of page 1 and back to the first, which is read.
                               text("scroll_follow page 1 want 1 back 0 want 0 lit 0 want 0 place 0 pdf_page 0"),
                               "reading_hold page 1 want 1 top_page 0 not 1"},
                     .absent = {"highlight_wrong .*", "highlight_backwards .*", "step_back_moved .*"},
                     .last = "reading_hold page 1 want 1 top_page 0 not 1",
                     .rules = {everySentenceRight, everyStartShown},
                     .folder = {themeGivenBack},
                 }});
    runs.append({QStringLiteral("original.twins"), {"twins.pdf"}, {"--original-check", "o.txt", "--original", "twins.pdf"}, {},
                 "o.txt", true, 240,
                 Judge::Expect{
                     .lines = {text("original_shown true"), text("sentence 0 page 0 shown 0"), text("pages_right 1 of 1"),
                               text("moves_within_page 0"), "step_back moved 0 of \\d+ twins 1",
                               "redraw_highlight [1-9]\\d* page 0 want 0 same_document true", text("scroll_follow none")},
                     .absent = {"highlight_wrong .*", "highlight_backwards .*", "step_back_moved .*", "reading_hold .*"},
                     .last = text("scroll_follow none"),
                     .rules = {everySentenceRight},
                     .folder = {themeGivenBack},
                 }});
    // Read mode without the pane: the failure, as soon as the book is ready.
    runs.append({QStringLiteral("original.noPane"), {"one-column.pdf"}, {"--read", "--original-check", "o.txt", "one-column.pdf"}, {},
                 "o.txt", true, 120,
                 Judge::Expect{.rules = {exactly({"original_check failed", "reason not ready or no pane"})}}});
    return runs;
}
