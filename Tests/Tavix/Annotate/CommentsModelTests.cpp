// The comments panel's model without widgets: refresh, filter, selection and replies.
#include "CommentsTestSupport.h"

#include <gtest/gtest.h>

// These tests call the model directly and check three channels: the rows it lists, its
// sectionsChanged signal and the picks that Wired records. An edit made through the editor
// refreshes the model inside the same call, so results can be checked on the next line. The
// listing is there from construction, and setting the filter it already has emits nothing.
TEST(CommentsModel, ListsAtOnceAndRefreshesOnlyForANewFilter)
{
    Wired w("replies.pdf");
    int refreshed = 0;
    QObject::connect(&w.model, &CommentsModel::sectionsChanged, [&] { ++refreshed; });
    EXPECT_EQ(w.model.sections().size(), 4);
    EXPECT_EQ(w.model.rows().size(), 15u);
    w.model.setFilter(QStringLiteral("reply 1A"));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(w.model.sections().size(), 1);
    w.model.setFilter(QStringLiteral("reply 1A"));
    EXPECT_EQ(refreshed, 1);
    w.model.setFilter(QString());
    EXPECT_EQ(w.model.sections().size(), 4);
}

TEST(CommentsModel, PicksReachOnPickAndFollowingDoesNot)
{
    Wired w("replies.pdf");
    const int root = w.id("root"), reply = w.id("reply 1a");
    w.model.setSelected(reply);
    ASSERT_EQ(w.picks.size(), 1u);
    EXPECT_EQ(w.picks.back(), std::optional<int>(reply));
    EXPECT_EQ(w.revealed, std::optional<int>(root)); // the thread's root is shown on the page
    // Selecting the row already selected is no new pick, so the count stays at 1.
    w.model.setSelected(reply);
    EXPECT_EQ(w.picks.size(), 1u);
    // Following takes over a selection made elsewhere. It moves the selected row but skips onPick,
    // which would otherwise send the selection back to where it came from.
    w.model.follow(root);
    EXPECT_EQ(w.picks.size(), 1u);
    EXPECT_EQ(w.model.selectedRow()->id, root);
    EXPECT_FALSE(w.model.following());
    w.model.setSelected(std::nullopt);
    ASSERT_EQ(w.picks.size(), 2u);
    EXPECT_EQ(w.picks.back(), std::nullopt);
}

TEST(CommentsModel, RefreshDropsAVanishedSelectionQuietly)
{
    Wired w("replies.pdf");
    w.model.follow(w.id("reply 1a"));
    // "reply 1a" hangs under "reply 1" and goes with it. The editor's change refreshes the model,
    // which finds the selected row gone and clears the selection without a pick.
    ASSERT_TRUE(w.editor.remove(w.annotation("reply 1")));
    EXPECT_EQ(w.model.selected(), std::nullopt);
    EXPECT_TRUE(w.picks.empty());

    w.model.follow(w.id("reply 2"));
    // A filter that hides the selected row clears the selection in the same quiet way.
    w.model.setFilter(QStringLiteral("utf-8"));
    EXPECT_EQ(w.model.selected(), std::nullopt);
    EXPECT_TRUE(w.picks.empty());
}

TEST(CommentsModel, ReplySelectsAndPicksTheNewReply)
{
    Wired w("replies.pdf");
    // The row is copied because the reply refreshes the model's rows, and `row.root` is still read
    // after that.
    const CommentRow row = w.model.rows().at(w.id("reply 1a"));
    EXPECT_FALSE(w.model.reply(row, QStringLiteral(" \n\t")));
    EXPECT_TRUE(w.picks.empty());
    ASSERT_TRUE(w.model.reply(row, QStringLiteral("  deeper\n")));
    ASSERT_EQ(w.picks.size(), 1u);
    const CommentRow *made = w.model.selectedRow();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(w.picks.back(), std::optional<int>(made->id));
    EXPECT_EQ(made->text, QStringLiteral("deeper"));
    EXPECT_EQ(made->depth, 3);
    EXPECT_EQ(made->root, row.root);
}

TEST(CommentsModel, NoRepliesIntoAProtectedPdf)
{
    PdfDocument doc = openFixture("encrypted.pdf");
    ASSERT_TRUE(doc.unlock(QStringLiteral("secret")));
    PdfAnnotationObject note = PdfAnnotationObject::create(doc, "Text");
    note.setRect(QRectF(10, 10, 20, 20));
    note.setContents(QStringLiteral("locked"));
    note.addTo(doc.page(0));
    // The note has to be on its page before this, since the model lists at construction and no
    // editor change announces the note.
    Wired w(doc, fixture("encrypted.pdf"));
    EXPECT_EQ(w.model.replyRefusal(), QStringLiteral("Replies cannot be saved into a protected PDF yet."));
    EXPECT_FALSE(w.model.reply(w.model.rows().at(note.objectNumber()), QStringLiteral("answer")));
    EXPECT_EQ(w.model.rows().size(), 1u);
    EXPECT_FALSE(Wired("replies.pdf").model.replyRefusal());
}
