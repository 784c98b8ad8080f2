// The annotate check's runs: a whole run on a page with another reader's note, two documents, a
// signed file, a locked one that shows no page, and a report that cannot be written.

#include "Runs.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

#include <QImage>

#include <algorithm>

using Judge::only;
using Judge::text;
using Judge::texts;
using Judge::unchanged;

namespace {

// The checks on note.pdf below match on this name, so annotations by another author are neither
// counted nor taken for the check's own.
const QString author = QStringLiteral("Tavix check");

// A line of a report beside the other document: there (status 0) or not (1).
Judge::Command reportLine(const QString &report, const QString &line, bool there = true)
{
    // With -x grep matches whole lines only, so "made 7" is not found in a line "made 70". The
    // exit status separates the cases: 0 for a match, 1 for none, and 2 when the report cannot be
    // read, so a missing report fails the run even when the line is expected to be absent.
    return {QStringLiteral("grep"), {QStringLiteral("-x"), line, report}, there ? 0 : 1, {}};
}

// The export's fields as a picture between 300 and 600 pixels wide.
std::optional<QString> exportPicture(const QString &dir)
{
    const QImage picture(dir + QStringLiteral("/x.png"));
    // A missing or undecodable file loads as a null image, so that test comes first. Both bounds
    // are exclusive: 301 to 599 pixels pass, 300 and 600 do not.
    if (picture.isNull() || picture.width() <= 300 || picture.width() >= 600)
        return QStringLiteral("x.png is not a picture between 300 and 600 pixels wide");
    return std::nullopt;
}

// note.pdf as the engine reads it back: everything the check made and kept, threaded as made,
// nothing it took back, and no reply kept hidden.
std::optional<QString> savedNote(const QString &dir)
{
    // Declared outside the try because the lookups below hand out pointers into it; it must not be
    // changed once it is filled.
    QList<PdfAnnotation> all;
    try {
        all = PdfDocument::open(dir + QStringLiteral("/note.pdf")).page(0).annotations();
    } catch (const PdfFailure &) {
        // The failure becomes a fault for the runner to print instead of leaving this rule as an
        // exception. It covers the reading of page 0 and its annotations as well as the opening.
        return QStringLiteral("note.pdf does not open");
    }
    // Author, subtype and contents must all be equal, and the first match wins. The result points
    // into `all`, or is null when nothing matches.
    const auto find = [&all](const QString &who, const QByteArray &subtype, const QString &contents) -> const PdfAnnotation * {
        for (const PdfAnnotation &a : all)
            if (a.author == who && a.subtype == subtype && a.contents == contents)
                return &a;
        return nullptr;
    };
    // Counts by author and subtype whatever the contents, so one extra or one lost annotation
    // shows up.
    const auto count = [&all](const QByteArray &subtype) {
        return std::count_if(all.begin(), all.end(), [&](const PdfAnnotation &a) { return a.author == author && a.subtype == subtype; });
    };
    QStringList wrong;
    const PdfAnnotation *other = find(QStringLiteral("Mara Quill"), "Text", QStringLiteral("The wind figures need a second look."));
    const PdfAnnotation *note = find(author, "Text", QStringLiteral("Tavix check note"));
    // Both notes are parents in the table of replies and are dereferenced there, so the function
    // has to leave here if either is missing.
    if (!other || !note)
        return QStringLiteral("note.pdf lacks the other reader's note or the check's note (its text not restored?)");
    // The rectangle of the page view was deleted; the editor's stays.
    for (const auto &[subtype, expected] : {std::pair<QByteArray, int>{"Highlight", 1}, {"Ink", 1}, {"Square", 1}})
        if (count(subtype) != expected)
            wrong << QStringLiteral("%1 %2 annotations by the check, not %3").arg(count(subtype)).arg(QString::fromLatin1(subtype)).arg(expected);
    // The note made in the page view has no text. A null QString equals an empty one, so it is
    // found whichever way the engine reports missing contents.
    if (!find(author, "Text", QString()))
        wrong << QStringLiteral("no note of the page view");
    const QList<std::pair<QString, const PdfAnnotation *>> replies = {
        {QStringLiteral("Tavix check reply"), note},
        {QStringLiteral("Tavix check second reply"), note},
        {QStringLiteral("Tavix check reply to another app"), other},
    };
    for (const auto &[contents, parent] : replies) {
        // The reply is found by its words, then its link is compared with the parent's object
        // number: a reply with the right text under the wrong note is still a fault.
        const PdfAnnotation *reply = find(author, "Text", contents);
        if (!reply || reply->inReplyToNumber != parent->objectNumber)
            wrong << QStringLiteral("no reply \"%1\" to its note").arg(contents);
    }
    // This pass takes in annotations of every author, the other reader's too, so one of those left
    // hidden by the save is also a fault.
    for (const PdfAnnotation &a : all) {
        if (a.contents == QLatin1String("Tavix panel reply") || a.contents == QLatin1String("Tavix panel edit"))
            wrong << QStringLiteral("the panel's \"%1\" was saved").arg(a.contents);
        if (a.flags & PdfAnnotation::hidden)
            wrong << QStringLiteral("\"%1\" was saved hidden").arg(a.contents);
    }
    if (wrong.isEmpty())
        return std::nullopt;
    // Faults are gathered and joined, so one run shows them together rather than only the first.
    return wrong.join(QStringLiteral("; "));
}

// `files` serves twice, as the fixtures to copy and as the arguments after the flag, so it must
// not be empty. The report judged is the one named after the first file: {note.pdf,
// one-column.pdf} gives note.pdf.check, and a second document's report has to be looked at by a
// command. Each run may take 120 s.
CheckRun annotateRun(const QString &name, const QStringList &files, const QList<QPair<QString, QString>> &environment,
                     Judge::Expect expect)
{
    return {name, files, QStringList{QStringLiteral("--annotate-check")} + files, environment,
            files.first() + QStringLiteral(".check"), false, 120, std::move(expect)};
}

} // namespace

// The runner picks a run by its name and takes the first that matches, so each name has to be
// unique. The runs share nothing, as each gets its own folder.
QList<CheckRun> annotateRuns()
{
    QList<CheckRun> runs;
    const QString note = QStringLiteral("note.pdf");
    // The report of a full run on note.pdf. A change in what the check does or prints has to be
    // matched here.
    const QStringList whole = {
        "another_app_reply 1", "view_made 2", "markup_toolbar true", "markup_fits_900 true", "made 8",
        "undo_name Delete Comment", "after_undo_redo_name Delete Comment", "panel ok", "bib_key_matches true",
        "export_fields true", "export_typed_key true", "export ok", "edited_before_save true", "save_result ok",
        "edited_after_save false", "second_save 1 ok", "panel_closed_replies_shown true",
    };
    // The picture's name is relative and the runner starts the application in the run's folder, so
    // x.png lands where exportPicture looks for it. Two of the expected error lines are patterns:
    // the toolbar's lookaheads all start at the same place, so "shapes tools comments" passes as
    // well as "tools shapes comments", while the panel's numbers may be any digits.
    runs.append(annotateRun(QStringLiteral("annotate"), {note}, {{"TAVIX_EXPORT_SNAPSHOT", "x.png"}},
                 Judge::Expect{
                     .rules = {only(whole)},
                     .status = 0,
                     .commands = {{"qpdf", {"--check", note}, 0, "No syntax or stream encoding errors found.*"}},
                     .folder = {exportPicture, savedNote},
                     .errors = texts({"annotate-check: run note.pdf", "annotate-check: start note.pdf",
                                      "annotate-check: drive: rect true note true tool_after_escape none",
                                      "annotate-check: drive: delete true markup_pick true"})
                         + QStringList{"annotate-check: toolbar at 900: (?=.*\\btools\\b)(?=.*\\bshapes\\b)(?=.*\\bcomments\\b).*",
                                       "annotate-check: panel: rows \\d+ sections \\d+"}
                         + texts({"annotate-check: saving note.pdf sheet=false", "annotate-check: saved note.pdf"}),
                 }));

    // Each document its own report; the process ends after both. The picture's folder is missing.
    const QString column = QStringLiteral("one-column.pdf");
    // `lines` and `last` judge note.pdf.check; the greps judge the second report. That one counts
    // 7 made instead of 8 and has no another_app_reply line: grep -c ends with 1 when it counts
    // none. `noFiles` makes sure that the export did not create the missing folder, and the status
    // stays 0 without the picture.
    runs.append(annotateRun(QStringLiteral("annotate.two"), {note, column}, {{"TAVIX_EXPORT_SNAPSHOT", "missing/x.png"}},
                 Judge::Expect{
                     .lines = texts({"another_app_reply 1", "made 8"}),
                     .last = text("panel_closed_replies_shown true"),
                     .noFiles = {"missing"},
                     .status = 0,
                     .commands = {reportLine("one-column.pdf.check", "made 7"),
                                  reportLine("one-column.pdf.check", "panel_closed_replies_shown true"),
                                  {"grep", {"-c", "another_app_reply", "one-column.pdf.check"}, 1, {}}},
                     .errors = texts({"annotate-check: run note.pdf", "annotate-check: run one-column.pdf"}),
                 }));

    // A signed file is written only through the saver, which refuses it.
    const QString signedFile = QStringLiteral("signed.pdf");
    // The refusal is the expected outcome, so the status is 0. Edits are pending before the save,
    // yet no save_result line may appear and the file must come out unchanged.
    runs.append(annotateRun(QStringLiteral("annotate.signed"), {signedFile}, {},
                 Judge::Expect{
                     .lines = texts({"panel ok", "export ok", "edited_before_save true"}),
                     .absent = {"save_result.*"},
                     .last = text("signed_result refused"),
                     .status = 0,
                     .commands = {unchanged(signedFile)},
                 }));

    // Locked, it shows no page.
    const QString locked = QStringLiteral("encrypted.pdf");
    // The error output still has the start line, so the run gets as far as starting on the
    // document before it ends with status 1.
    runs.append(annotateRun(QStringLiteral("annotate.noPage"), {locked}, {},
                 Judge::Expect{
                     .rules = {only({"error no page"})},
                     .status = 1,
                     .commands = {unchanged(locked)},
                     .errors = texts({"annotate-check: run encrypted.pdf", "annotate-check: start encrypted.pdf"}),
                 }));

    // A folder stands where the report goes.
    CheckRun blocked = annotateRun(QStringLiteral("annotate.unwritable"), {note}, {},
                                   Judge::Expect{
                                       .status = 2,
                                       .reported = false,
                                       .errors = {"lorewick: cannot write .*/note\\.pdf\\.check: .*"},
                                   });
    // Setup commands run in the run's folder after the fixtures are copied and before the launch.
    // A folder under the report's own name blocks the write for root too, which file permissions
    // would not do.
    blocked.setup = {{"mkdir", {"note.pdf.check"}}};
    runs.append(blocked);
    return runs;
}
