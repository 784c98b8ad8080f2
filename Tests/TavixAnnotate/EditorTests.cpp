// The annotation editor: each change one named undo action whose undo and redo alternate on the same
// objects, refusals that change nothing, markup from selections, comment texts, hits and roots.
#include "AnnotateTestSupport.h"

#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/Annotations.h>

#include <App/UndoManager.h>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// An editor over a fixture with its threads, an undo manager and a count of onChange calls.
struct Editing {
    // The order of the members matters: `threads` and `editor` are built from `doc`, and `editor`,
    // being declared after `undo`, is destroyed before the manager it points to. `onChange`
    // captures `this`, so an `Editing` must stay where it was made and not be copied or moved.
    PdfDocument doc;
    std::shared_ptr<AnnotationThreads> threads;
    UndoManager undo;
    AnnotationEditor editor;
    int changes = 0;
    explicit Editing(const char *name)
        : doc(openFixture(name)), threads(std::make_shared<AnnotationThreads>(doc, fixture(name))),
          editor(doc, threads, QStringLiteral("Ada"), testClock())
    {
        editor.setUndoManager(&undo);
        editor.onChange = [this] { ++changes; };
    }
    // The selection of the first `length` characters of a page.
    PdfViewSelection first(int page, int length) const { return {{{page, {0, length}}}}; }
};

} // namespace

TEST(AnnotationEditor, EveryChangeIsOneNamedActionThatUndoesAndRedoesTheSameObjects)
{
    Editing e("annotations.pdf");
    const PdfPage page = e.doc.page(0);
    const PdfAnnotationObject highlight = findAnnotation(e.doc, 0, "highlight-1"), reply = findAnnotation(e.doc, 0, "reply-1");
    // The rows share one document and run in order, so later ones build on earlier ones: "Reply"
    // answers the highlight that "Delete Comment" removes at the end. `make` performs the change
    // and returns the annotation it touched. `removes` turns the expectations round, since such a
    // change takes the number off the page and its undo puts it back.
    const struct {
        const char *name;
        std::function<std::optional<PdfAnnotationObject>()> make;
        bool removes = false;
    } rows[] = {
        {"Highlight", [&] { return std::optional(e.editor.markup(AnnotationKind::highlight, e.first(0, 14)).at(0)); }},
        {"Underline", [&] { return std::optional(e.editor.markup(AnnotationKind::underline, e.first(0, 14)).at(0)); }},
        {"Strike Through", [&] { return std::optional(e.editor.markup(AnnotationKind::strike, e.first(0, 14)).at(0)); }},
        {"Add Note", [&] { return std::optional(e.editor.note({100, 500}, page, QStringLiteral("n"))); }},
        {"Draw", [&] { return e.editor.ink({{{10, 10}, {20, 20}, {30, 10}}}, page); }},
        {"Add Rectangle", [&] { return e.editor.shape(AnnotationKind::rectangle, {10, 10}, {40, 40}, page); }},
        {"Add Oval", [&] { return e.editor.shape(AnnotationKind::oval, {10, 10}, {40, 40}, page); }},
        {"Add Line", [&] { return e.editor.shape(AnnotationKind::line, {10, 10}, {40, 40}, page); }},
        {"Add Arrow", [&] { return e.editor.shape(AnnotationKind::arrow, {10, 10}, {40, 40}, page); }},
        {"Reply", [&] { return e.editor.reply(highlight, QStringLiteral("r")); }},
        {"Delete Reply", [&] { return e.editor.remove(reply) ? std::optional(reply) : std::nullopt; }, true},
        {"Delete Comment", [&] { return e.editor.remove(highlight) ? std::optional(highlight) : std::nullopt; }, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Counts are taken per row, because the actions of earlier rows stay on the undo stack.
        const int changes = e.changes, undos = e.undo.undoCount();
        const std::optional<PdfAnnotationObject> a = row.make();
        ASSERT_TRUE(a);
        const int number = a->objectNumber();
        EXPECT_EQ(e.changes, changes + 1);
        EXPECT_EQ(e.undo.undoCount(), undos + 1);
        EXPECT_EQ(e.undo.undoActionName(), QString::fromLatin1(row.name));
        EXPECT_EQ(annotsEntries(e.doc, 0).contains(number), !row.removes);
        // The second round shows that a redo leaves behind an action that can be undone again, and
        // that the same object number comes and goes instead of a new copy being made.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(e.undo.undo());
            EXPECT_EQ(annotsEntries(e.doc, 0).contains(number), row.removes);
            EXPECT_EQ(e.undo.redoActionName(), QString::fromLatin1(row.name));
            ASSERT_TRUE(e.undo.redo());
            EXPECT_EQ(annotsEntries(e.doc, 0).contains(number), !row.removes);
            EXPECT_EQ(e.undo.undoActionName(), QString::fromLatin1(row.name));
        }
        // One call for the change itself and two for each round of undo and redo: 1 + 2 × 2 = 5.
        EXPECT_EQ(e.changes, changes + 5);
    }
    // Undoing the removal of the highlight brings back its thread: the reply made above with it.
    ASSERT_TRUE(e.undo.undo());
    EXPECT_TRUE(annotsEntries(e.doc, 0).contains(highlight.objectNumber()));
    // "reply-1" was deleted by its own row before the highlight was, so only the reply made in the
    // "Reply" row comes back.
    EXPECT_EQ(e.threads->replies(highlight).size(), 1);
}

TEST(AnnotationEditor, RefusalsChangeNothing)
{
    Editing e("replies.pdf");
    const PdfPage page = e.doc.page(0);
    // Takes the object number of a Link annotation from the second document. Links are not among
    // the subtypes that can be answered.
    int link = 0;
    Editing withLink("annotations.pdf");
    for (const PdfAnnotation &a : withLink.doc.page(0).annotations())
        if (a.subtype == "Link")
            link = a.objectNumber;
    const PdfAnnotationObject note = findAnnotation(e.doc, 0, "as a string");
    // `editing` names the document whose counts and pages are compared, as one row works on
    // `withLink` and not on `e`. `refused` returns true when the editor declined. `setText`
    // reports nothing here, so its row returns true and relies on the counts alone.
    const struct {
        const char *what;
        Editing &editing;
        std::function<bool()> refused;
    } rows[] = {
        {"ink of one-point strokes", e, [&] { return !e.editor.ink({{{1, 1}}, {{5, 5}}}, page); }},
        {"shape 2 points long", e, [&] { return !e.editor.shape(AnnotationKind::rectangle, {10, 10}, {12, 10}, page); }},
        {"reply to a link", withLink,
         [&] { return !withLink.editor.reply(PdfAnnotationObject(withLink.doc, link), QStringLiteral("no")); }},
        {"removal on an unread page", e, [&] { return !e.editor.remove(findAnnotation(e.doc, 1, "parent")); }},
        {"removal of an annotation on no page", e,
         [&] { return !e.editor.remove(Annotations::note(e.doc, {1, 1}, {}, Qt::red, {}, testClock())); }},
        {"the same text again", e, [&] { e.editor.setText(QStringLiteral("as a string"), note); return true; }},
        {"markup of blanks only", e,
         [&] { return e.editor.markup(AnnotationKind::highlight, {{{4, {0, 0}}}}).isEmpty(); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // 1 % pageCount is 1 for a document of two or more pages and 0 for a single page, so the
        // second list never asks for a page that does not exist.
        const QList<int> before0 = annotsEntries(row.editing.doc, 0), before1 = annotsEntries(row.editing.doc, 1 % row.editing.doc.pageCount());
        // The undo manager is checked by two counts, so a refused call may leave neither a new
        // action nor a counted change.
        const int changes = row.editing.changes, undos = row.editing.undo.undoCount(), count = row.editing.undo.changeCount();
        EXPECT_TRUE(row.refused());
        EXPECT_EQ(row.editing.changes, changes);
        EXPECT_EQ(row.editing.undo.undoCount(), undos);
        EXPECT_EQ(row.editing.undo.changeCount(), count);
        EXPECT_EQ(annotsEntries(row.editing.doc, 0), before0);
        EXPECT_EQ(annotsEntries(row.editing.doc, 1 % row.editing.doc.pageCount()), before1);
    }
    // Three points apart is far enough; a stroke of three points among one-point ones is kept alone.
    EXPECT_TRUE(e.editor.shape(AnnotationKind::rectangle, {10, 10}, {13, 10}, page));
    const std::optional<PdfAnnotationObject> drawing = e.editor.ink({{{1, 1}}, {{5, 5}, {6, 6}, {7, 5}}}, page);
    ASSERT_TRUE(drawing);
    // The stroke with the single point {1, 1} is dropped, and the one with three points remains.
    EXPECT_EQ(drawing->read().inkList.size(), 1);
    // A missing undo manager never blocks a change.
    e.editor.setUndoManager(nullptr);
    EXPECT_TRUE(e.editor.shape(AnnotationKind::oval, {10, 10}, {50, 50}, page));
    // What is made since opening may be removed, also on a page whose links were unreadable.
    e.editor.setUndoManager(&e.undo);
    // The table above had a removal refused on this same page, for an annotation read from the
    // file. The line made here may go.
    const std::optional<PdfAnnotationObject> made = e.editor.shape(AnnotationKind::line, {10, 10}, {50, 50}, e.doc.page(1));
    ASSERT_TRUE(made);
    EXPECT_TRUE(e.editor.canRemove(*made));
    EXPECT_TRUE(e.editor.remove(*made));
}

TEST(AnnotationEditor, AMarkupOverTwoPagesIsTwoAnnotationsAndOneUndo)
{
    Editing e("article.pdf");
    const QString first = e.doc.page(0).text().string();
    // Finds the start of the page's last two lines: the last line break, then the one before it,
    // then one character on. For "a\nb\nc" the breaks are at 3 and 1, so `from` is 2 and the
    // selection covers "b\nc". With fewer than two breaks the search gives -1 and `from` becomes
    // 0.
    const int from = int(first.lastIndexOf(u'\n', first.lastIndexOf(u'\n') - 1)) + 1;
    const PdfViewSelection selection{{{0, {from, int(first.size()) - from}}, {1, {0, 20}}}};
    // Two lines from the end of the first page and one from the start of the second. The counts of
    // points below depend on this.
    ASSERT_EQ(selection.lines(e.doc).size(), 3);
    const QList<PdfAnnotationObject> made = e.editor.markup(AnnotationKind::highlight, selection);
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0].page(), 0);
    EXPECT_EQ(made[1].page(), 1);
    // Four points for each line: two lines on the first page give 8, and one line on the second
    // gives 4.
    EXPECT_EQ(made[0].read().quadPoints.size(), 8);
    EXPECT_EQ(made[1].read().quadPoints.size(), 4);
    EXPECT_EQ(made[0].read().author, QStringLiteral("Ada"));
    EXPECT_EQ(e.undo.undoCount(), 1);
    EXPECT_EQ(e.changes, 1);
    // A single undo must take both annotations off their pages; -1 is the index of an annotation
    // on no page.
    ASSERT_TRUE(e.undo.undo());
    EXPECT_EQ(made[0].page(), -1);
    EXPECT_EQ(made[1].page(), -1);
    ASSERT_TRUE(e.undo.redo());
    EXPECT_EQ(made[0].page(), 0);
    EXPECT_EQ(made[1].page(), 1);
    // The threads still count the annotation as made since opening after it was undone and redone.
    EXPECT_TRUE(e.threads->isCreated(made[1]));
}

TEST(AnnotationEditor, OrientationFollowsTheText)
{
    const PdfDocument rotated = openFixture("rotated.pdf"), plain = openFixture("one-column.pdf");
    // `expected` is the set of accepted angles. For seven characters of the rotated text either 90
    // or 270 passes, so that row leaves the direction open; for one character only the page's own
    // 90 does.
    const struct {
        const PdfDocument &doc;
        PdfTextRange range;
        std::set<int> expected;
    } rows[] = {
        {plain, {0, 5}, {0}},
        {rotated, {0, 7}, {90, 270}},
        // One character: the page's rotation.
        {rotated, {0, 1}, {90}},
        {plain, {0, 1}, {0}},
    };
    for (const auto &row : rows) {
        const PdfViewSelection selection{{{0, row.range}}};
        const QList<PdfViewSelection::Line> lines = selection.lines(row.doc);
        // Ensures that `lines[0]` exists and that the short range has not been split.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(row.expected.count(AnnotationEditor::orientation(lines[0], row.doc.page(0))))
            << row.range.length << " " << AnnotationEditor::orientation(lines[0], row.doc.page(0));
    }
}

TEST(AnnotationEditor, CommentTextsKeepTheirRichTextInStep)
{
    Editing e("replies.pdf");
    const QString x = QStringLiteral("x");
    // `rich` is the rich text expected after the contents become "x". It is rewritten to match
    // when the annotation has one, and also on an unread page, where it is not known to be
    // missing. Where it is known to be missing, none is added. The note of the last row is made
    // while the table is being built, so in each round "Edit Comment" is the newest action.
    const struct {
        const char *what;
        PdfAnnotationObject annotation;
        std::optional<QString> rich;
    } rows[] = {
        {"read from the file with /RC", findAnnotation(e.doc, 0, "as a string"), Annotations::richText(x)},
        {"known to have none", findAnnotation(e.doc, 2, "here"), std::nullopt},
        {"on an unread page", findAnnotation(e.doc, 1, "reply"), Annotations::richText(x)},
        // Made since opening without /RC: known to have none.
        {"made here", e.editor.note({100, 100}, e.doc.page(2), QString()), std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const PdfAnnotation before = row.annotation.read();
        // Asked of the threads both here and after the undo, so their record of the rich text must
        // go back as well as the annotation.
        const std::optional<QString> oldRich = e.threads->richText(row.annotation);
        e.editor.setText(x, row.annotation);
        EXPECT_EQ(row.annotation.read().contents, x);
        EXPECT_EQ(row.annotation.read().richText, row.rich);
        EXPECT_EQ(e.undo.undoActionName(), QStringLiteral("Edit Comment"));
        ASSERT_TRUE(e.undo.undo());
        EXPECT_EQ(row.annotation.read().contents, before.contents);
        EXPECT_EQ(e.threads->richText(row.annotation), oldRich);
        EXPECT_EQ(e.undo.redoActionName(), QStringLiteral("Edit Comment"));
        ASSERT_TRUE(e.undo.redo());
        EXPECT_EQ(row.annotation.read().contents, x);
    }
    // A comment without contents gets the empty text back.
    PdfAnnotationObject bare = e.editor.note({200, 100}, e.doc.page(2), QString());
    // Removes the key directly on the object and not through the editor, so no undo action records
    // it.
    bare.remove("Contents");
    e.editor.setText(x, bare);
    ASSERT_TRUE(e.undo.undo());
    EXPECT_EQ(bare.read().contents, QString());
    // Qt treats a null and an empty string as equal, so the comparison above cannot tell an empty
    // Contents from a missing one. Looking up the key can.
    EXPECT_TRUE(bare.dictionary().contains("Contents"));
}

TEST(AnnotationEditor, HitsCommentsAndRoots)
{
    Editing e("annotations.pdf");
    const PdfPage page = e.doc.page(0);
    const PdfAnnotationObject highlight = findAnnotation(e.doc, 0, "highlight-1"), reply = findAnnotation(e.doc, 0, "reply-1"),
                              note = findAnnotation(e.doc, 0, "note-1");
    // With replies hidden, a hit at the centre of the reply must give the highlight it answers.
    e.threads->setHidesReplies(true);
    EXPECT_EQ(e.editor.hit(reply.read().rect.center(), page)->objectNumber(), highlight.objectNumber());
    EXPECT_EQ(e.editor.hit(note.read().rect.center(), page)->objectNumber(), note.objectNumber());
    EXPECT_EQ(e.editor.hit({470, 230}, page), std::nullopt); // the hidden square
    EXPECT_EQ(e.editor.hit({5, 5}, page), std::nullopt);

    // Works out the expected comments from the page itself: subtypes that can be answered, less
    // the one reply. The result is five, the same as the thread count that CommentListTests.cpp
    // expects for this fixture.
    QList<int> expected;
    for (const PdfAnnotation &a : page.annotations())
        if (Annotations::replyableSubtypes().contains(a.subtype) && a.objectNumber != reply.objectNumber())
            expected.append(a.objectNumber);
    EXPECT_EQ(objectNumbers(e.editor.comments()), expected);
    EXPECT_EQ(expected.size(), 5);
    EXPECT_EQ(e.editor.root(reply).objectNumber(), highlight.objectNumber());

    // The two notes on this page answer each other, so following the replies upwards never reaches
    // a top. `root` must still return, and either note will do.
    Editing loop("replies.pdf");
    const PdfAnnotationObject first = findAnnotation(loop.doc, 3, "first");
    const int r = loop.editor.root(first).objectNumber();
    EXPECT_TRUE(r == first.objectNumber() || r == findAnnotation(loop.doc, 3, "second").objectNumber());
}

TEST(AnnotationEditor, AuthorColoursAndLifetime)
{
    const PdfDocument doc = openFixture("one-column.pdf");
    auto threads = std::make_shared<AnnotationThreads>(doc, fixture("one-column.pdf"));
    // Looks up the name of the account running the test, which an editor given an empty author is
    // expected to use. `getpwuid` returns null when there is no entry, and then the USER variable
    // is taken instead.
    const passwd *entry = getpwuid(getuid());
    const QString account = entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
    // Declared outside the inner block, so the undo manager outlives the editor whose action it
    // holds.
    UndoManager undo;
    {
        AnnotationEditor editor(doc, threads, QString(), testClock());
        EXPECT_EQ(editor.author(), account);
        editor.setAuthor(QStringLiteral("Tavix check"));
        // Sets the colour of notes only. Other kinds, such as ink below, keep their default.
        editor.colors[AnnotationKind::note] = Qt::green;
        editor.setUndoManager(&undo);
        const PdfAnnotationObject note = editor.note({100, 100}, doc.page(0), QString());
        EXPECT_EQ(note.read().author, QStringLiteral("Tavix check"));
        EXPECT_EQ(note.read().color, (PdfColor{0, 1, 0}));
        EXPECT_EQ(editor.color(AnnotationKind::ink), defaultColor(AnnotationKind::ink));
    }
    // The editor is gone: its undo action does nothing.
    EXPECT_TRUE(undo.undo());
    // `undo` still returns true, because the manager had an action to run, but the note stays on
    // the page.
    EXPECT_EQ(doc.page(0).annotations().size(), 1);
}
