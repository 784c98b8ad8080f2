// The redaction check's runs: a whole run on five pages with a word, a page and an area, an area
// on a page that does not exist, no words at all, and a signed file.

#include "Runs.h"

using Judge::text;
using Judge::texts;
using Judge::unchanged;

namespace {

const QString nothingMarked = QStringLiteral("Nothing is marked for redaction.");

// The last lines of the report are these.
std::function<std::optional<QString>(const QStringList &)> endsWith(const QStringList &last)
{
    return [last](const QStringList &lines) -> std::optional<QString> {
        if (lines.mid(lines.size() - last.size()) != last)
            return QStringLiteral("the report does not end with: ") + last.join(QStringLiteral(" | "));
        return std::nullopt;
    };
}

// A run of the check on a copy of `file`, marking `words` (none: no "--redact-words").
CheckRun redactRun(const QString &name, const QString &file, const QString &words, Judge::Expect expect)
{
    QStringList arguments{"--redact-check", "r.txt"};
    if (!words.isEmpty())
        arguments << "--redact-words" << words;
    return {name, {file}, arguments << file, {}, "r.txt", false, 180, std::move(expect)};
}

} // namespace

QList<CheckRun> redactRuns()
{
    QList<CheckRun> runs;
    const QString five = QStringLiteral("five.pdf");
    runs.append(redactRun(QStringLiteral("redact"), five, QStringLiteral("Confidential,@page,@drag:1/100/450/150/80"),
                 Judge::Expect{
                     .lines = texts({
                         "empty refused " + nothingMarked,
                         "marked Confidential true",
                         "marked_again Confidential 0",
                         "marked @page true",
                         "marked_again @page 0",
                         "marked @drag:1/100/450/150/80 true",
                         "area_click 0",
                         "area_focus true",
                         "area_mode true",
                         "area_esc false",
                         "area_menu true false",
                         "area_tool false",
                         "area_rect true",
                         "mark_move true 0",
                         "mark_resize true 0",
                         "mark_cursor topRight move,topRight,right,crosshair",
                         "area_autoscroll true 1",
                         "mark_mode_off false true 0",
                         "grip_area_only true true",
                         "remove_item true true",
                         "remove_mark false -1 false",
                         "marks true shown true",
                         "pdf_untouched true edited false",
                         "same_file refused Choose another name. Lorewick never writes a redacted copy over the file it came from.",
                         "copy saved clean",
                         "disk_same true",
                         "kept_marks true",
                         "edited_copy refused This PDF has changes that are not saved. Save it first, so the copy is made "
                         "from the file as it is.",
                         "cleared 0 shown 0",
                         "stray_file false",
                         "after_delete pages 4 marks 0",
                         "after_delete_copy refused " + nothingMarked,
                         "done",
                     }),
                     .absent = {"after_delete failed", "area_spec bad"},
                     .last = text("done"),
                     .files = {"r.txt.pdf"},
                     .noFiles = {"r.txt.none.pdf"},
                     .status = 0,
                     .commands = {
                         {"qpdf", {"--check", "r.txt.pdf"}, 0, "No syntax or stream encoding errors found.*"},
                         {"qpdf", {"--show-npages", "r.txt.pdf"}, 0, "5"},
                         // Neither the marked word nor a word of the page marked whole is left to read.
                         {"sh", {"-c", "pdftotext r.txt.pdf - | grep -i -E 'confidential|tregarthen|moorings|quarterly'"}, 1, {}},
                         {"sh", {"-c", "pdftotext r.txt.pdf - | grep -c -E 'Lighthouse|Salvage|Fishing|Ferry'"}, 0, "4"},
                         // The document's own file lost its first page.
                         {"qpdf", {"--show-npages", five}, 0, "4"},
                         {"pdftotext", {"-f", "1", "-l", "1", five, "-"}, 0, text("Lighthouse maintenance schedule")},
                     },
                 }));

    const QString article = QStringLiteral("article.pdf");
    runs.append(redactRun(QStringLiteral("redact.missingPage"), article, QStringLiteral("@drag:9/100/450/150/80"),
                 Judge::Expect{
                     .lines = texts({
                         "empty refused " + nothingMarked,
                         "marked @drag:9/100/450/150/80 false",
                         "area_click -1",
                         "area_rect false",
                         "mark_move false 0",
                         "mark_resize false 0",
                     }) + QStringList{"mark_cursor [a-zA-Z]* "}
                         + texts({
                             "area_autoscroll false 0",
                             "mark_mode_off false false 0",
                             "remove_item false false",
                             "remove_mark true 0 false",
                             "marks false shown false",
                             "same_file refused " + nothingMarked,
                             "copy refused " + nothingMarked,
                             "kept_marks false",
                             "edited_copy refused " + nothingMarked,
                             "stray_file false",
                             "after_delete pages 2 marks 0",
                             "after_delete_copy refused " + nothingMarked,
                         }),
                     .absent = {"grip_area_only.*"},
                     .last = text("done"),
                     .noFiles = {"r.txt.pdf", "r.txt.none.pdf"},
                     .status = 0,
                 }));

    const QString oneColumn = QStringLiteral("one-column.pdf");
    runs.append(redactRun(QStringLiteral("redact.onePage"), oneColumn, {},
                 Judge::Expect{
                     .lines = texts({"empty refused " + nothingMarked, "marks false shown false", "copy refused " + nothingMarked,
                                     "kept_marks false"}),
                     .absent = {"marked.*", "after_delete.*"},
                     .rules = {endsWith({"stray_file false", "done"})},
                     .noFiles = {"r.txt.pdf", "r.txt.none.pdf"},
                     .status = 0,
                     .commands = {unchanged(oneColumn)},
                 }));

    // A page deletion would break the signature: it is not made.
    const QString signedFile = QStringLiteral("labels-outline-signed.pdf");
    runs.append(redactRun(QStringLiteral("redact.signed"), signedFile, {},
                 Judge::Expect{
                     .absent = {"after_delete pages.*"},
                     .rules = {endsWith({"stray_file false", "after_delete failed", "done"})},
                     .status = 1,
                     .commands = {unchanged(signedFile)},
                 }));
    return runs;
}
