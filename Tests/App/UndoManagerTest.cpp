#include <App/UndoManager.h>

#include <gtest/gtest.h>

namespace {

// A value the actions flip, so undo and redo can be checked by what they did.
struct Doc {
    UndoManager undo;
    QStringList log;

    // An edit whose undo registers its redo, as document edits do.
    void edit(const QString &what)
    {
        log << what;
        undo.registerUndo([this, what] { revert(what); });
    }
    void revert(const QString &what)
    {
        log << u"-"_qs + what;
        undo.registerUndo([this, what] { edit(what); });
    }
};

} // namespace

TEST(UndoManager, NestedGroupsUndoAsOneStepInReverseOrder)
{
    struct Case {
        const char *name;
        std::function<void(Doc &)> act;
        int undoCount;
        QStringList afterUndo;
        int level;
    };
    const Case cases[] = {
        {"lone registrations are their own groups",
         [](Doc &d) { d.edit(u"a"_qs); d.edit(u"b"_qs); }, 2, {u"a"_qs, u"b"_qs, u"-b"_qs}, 0},
        {"one group",
         [](Doc &d) { d.undo.beginGrouping(); d.edit(u"a"_qs); d.edit(u"b"_qs); d.undo.endGrouping(); },
         1, {u"a"_qs, u"b"_qs, u"-b"_qs, u"-a"_qs}, 0},
        {"groups nest into the outermost",
         [](Doc &d) {
             d.undo.beginGrouping();
             d.edit(u"a"_qs);
             d.undo.beginGrouping();
             d.edit(u"b"_qs);
             d.undo.endGrouping();
             d.edit(u"c"_qs);
             d.undo.endGrouping();
         },
         1, {u"a"_qs, u"b"_qs, u"c"_qs, u"-c"_qs, u"-b"_qs, u"-a"_qs}, 0},
        {"an empty group leaves no step",
         [](Doc &d) { d.edit(u"a"_qs); d.undo.beginGrouping(); d.undo.endGrouping(); }, 1,
         {u"a"_qs, u"-a"_qs}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        c.act(d);
        EXPECT_EQ(d.undo.undoCount(), c.undoCount);
        EXPECT_EQ(d.undo.groupingLevel(), c.level);
        EXPECT_TRUE(d.undo.undo());
        EXPECT_EQ(d.log, c.afterUndo);
    }
}

TEST(UndoManager, GroupingLevelIsReadableAndAnOpenGroupBlocksUndo)
{
    Doc d;
    d.edit(u"a"_qs);
    d.undo.beginGrouping();
    d.undo.beginGrouping();
    EXPECT_EQ(d.undo.groupingLevel(), 2);
    d.edit(u"b"_qs);
    EXPECT_EQ(d.undo.undoCount(), 1) << "a registration in an open group waits for its end";
    EXPECT_FALSE(d.undo.canUndo());
    EXPECT_FALSE(d.undo.undo());
    EXPECT_TRUE(d.undo.endGrouping());
    EXPECT_EQ(d.undo.groupingLevel(), 1);
    EXPECT_TRUE(d.undo.endGrouping());
    EXPECT_FALSE(d.undo.endGrouping()) << "no group is open";
    EXPECT_EQ(d.undo.groupingLevel(), 0);
    EXPECT_EQ(d.undo.undoCount(), 2);
}

TEST(UndoManager, NamesAndMenuTitles)
{
    struct Case {
        const char *name;
        std::function<void(Doc &)> act;
        QString undoName, undoTitle, redoTitle;
    };
    const Case cases[] = {
        {"nothing", [](Doc &) {}, {}, u"Undo"_qs, u"Redo"_qs},
        {"unnamed", [](Doc &d) { d.edit(u"a"_qs); }, {}, u"Undo"_qs, u"Redo"_qs},
        {"named inside the group",
         [](Doc &d) {
             d.undo.beginGrouping();
             d.edit(u"a"_qs);
             d.undo.setActionName(u"Highlight"_qs);
             d.undo.endGrouping();
         },
         u"Highlight"_qs, u"Undo Highlight"_qs, u"Redo"_qs},
        {"named after a lone registration",
         [](Doc &d) { d.edit(u"a"_qs); d.undo.setActionName(u"Rotate Page"_qs); }, u"Rotate Page"_qs,
         u"Undo Rotate Page"_qs, u"Redo"_qs},
        {"the last name set in a group wins",
         [](Doc &d) {
             d.undo.beginGrouping();
             d.undo.setActionName(u"Note"_qs);
             d.edit(u"a"_qs);
             d.undo.setActionName(u"Reply"_qs);
             d.undo.endGrouping();
         },
         u"Reply"_qs, u"Undo Reply"_qs, u"Redo"_qs},
        {"undone: the name moves to redo",
         [](Doc &d) {
             d.edit(u"a"_qs);
             d.undo.setActionName(u"Ink"_qs);
             d.edit(u"b"_qs);
             d.undo.setActionName(u"Edit Comment"_qs);
             d.undo.undo();
         },
         u"Ink"_qs, u"Undo Ink"_qs, u"Redo Edit Comment"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        c.act(d);
        EXPECT_EQ(d.undo.undoActionName(), c.undoName);
        EXPECT_EQ(d.undo.undoMenuItemTitle(), c.undoTitle);
        EXPECT_EQ(d.undo.redoMenuItemTitle(), c.redoTitle);
    }
}

TEST(UndoManager, RegistrationsWhileUndoingGoToRedoAndWhileRedoingToUndo)
{
    Doc d;
    d.edit(u"a"_qs);
    d.undo.setActionName(u"Delete Comment"_qs);
    d.edit(u"b"_qs);
    d.undo.setActionName(u"Highlight"_qs);

    struct Step {
        bool undo;
        int undoCount, redoCount;
        QString last, undoName, redoName;
    };
    const Step steps[] = {
        {true, 1, 1, u"-b"_qs, u"Delete Comment"_qs, u"Highlight"_qs},
        {true, 0, 2, u"-a"_qs, {}, u"Delete Comment"_qs},
        {false, 1, 1, u"a"_qs, u"Delete Comment"_qs, u"Highlight"_qs},
        {false, 2, 0, u"b"_qs, u"Highlight"_qs, {}},
        {true, 1, 1, u"-b"_qs, u"Delete Comment"_qs, u"Highlight"_qs},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.last.toStdString());
        EXPECT_TRUE(s.undo ? d.undo.undo() : d.undo.redo());
        EXPECT_EQ(d.undo.undoCount(), s.undoCount);
        EXPECT_EQ(d.undo.redoCount(), s.redoCount);
        EXPECT_EQ(d.log.last(), s.last);
        EXPECT_EQ(d.undo.undoActionName(), s.undoName);
        EXPECT_EQ(d.undo.redoActionName(), s.redoName);
        EXPECT_FALSE(d.undo.isUndoing() || d.undo.isRedoing());
    }
    EXPECT_TRUE(d.undo.redo());
    EXPECT_FALSE(d.undo.redo()) << "nothing is left to redo";

    // A new edit clears the redo stack.
    d.undo.undo();
    EXPECT_EQ(d.undo.redoCount(), 1);
    d.edit(u"c"_qs);
    EXPECT_EQ(d.undo.redoCount(), 0);
    EXPECT_FALSE(d.undo.canRedo());
}

TEST(UndoManager, HandlersSeeWhichWayTheyRunAndCannotReenter)
{
    UndoManager undo;
    QStringList seen;
    std::function<void()> step = [&] {
        seen << (undo.isUndoing() ? u"undoing"_qs : undo.isRedoing() ? u"redoing"_qs : u"doing"_qs);
        EXPECT_FALSE(undo.undo());
        EXPECT_FALSE(undo.redo());
        // A handler may group its own registrations; they still form the one inverse step.
        undo.beginGrouping();
        undo.registerUndo(step);
        undo.registerUndo([] {});
        undo.setActionName(u"Rotate Page"_qs);
        undo.endGrouping();
    };
    step();
    EXPECT_EQ(undo.undoCount(), 1);
    undo.undo();
    EXPECT_EQ(undo.redoCount(), 1);
    EXPECT_EQ(undo.redoActionName(), u"Rotate Page"_qs);
    undo.redo();
    EXPECT_EQ(seen, (QStringList{u"doing"_qs, u"undoing"_qs, u"redoing"_qs}));
    EXPECT_EQ(undo.undoCount(), 1);
    EXPECT_EQ(undo.redoCount(), 0);
}

TEST(UndoManager, AnActionRegisteredWhileUndoingBecomesTheRedoStep)
{
    // A group whose undo only registers: after the immediate undo the action waits on the redo stack.
    UndoManager undo;
    int started = 0;
    undo.beginGrouping();
    undo.registerUndo([&] {
        undo.registerUndo([&] { ++started; });
        undo.setActionName(u"Delete Page"_qs);
    });
    undo.endGrouping();
    EXPECT_TRUE(undo.undo());
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoMenuItemTitle(), u"Redo Delete Page"_qs);
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(undo.redo());
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(undo.canUndo()) << "the started action registered nothing";
}

TEST(UndoManager, ChangeCountMovesApartFromTheStacks)
{
    Doc d;
    QList<int> signalled;
    QObject::connect(&d.undo, &UndoManager::changeCountChanged, [&](int count) { signalled << count; });
    struct Step {
        const char *what;
        std::function<void(Doc &)> act;
        int count;
    };
    const Step steps[] = {
        {"edit", [](Doc &d) { d.edit(u"a"_qs); }, 1},
        {"grouped edit",
         [](Doc &d) { d.undo.beginGrouping(); d.edit(u"b"_qs); d.edit(u"c"_qs); d.undo.endGrouping(); }, 2},
        {"save", [](Doc &d) { d.undo.updateChangeCount(UndoManager::Change::Cleared); }, 0},
        {"undo past the save", [](Doc &d) { d.undo.undo(); }, -1},
        {"redo back to the save", [](Doc &d) { d.undo.redo(); }, 0},
        {"a change without undo", [](Doc &d) { d.undo.updateChangeCount(UndoManager::Change::Done); }, 1},
        {"forgetting the history keeps the count", [](Doc &d) { d.undo.removeAllActions(); }, 1},
        {"nothing to undo", [](Doc &d) { d.undo.undo(); }, 1},
        {"an empty group", [](Doc &d) { d.undo.beginGrouping(); d.undo.endGrouping(); }, 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act(d);
        EXPECT_EQ(d.undo.changeCount(), s.count);
    }
    EXPECT_FALSE(d.undo.canUndo());
    EXPECT_EQ(signalled, (QList<int>{1, 2, 0, -1, 0, 1}));
}
