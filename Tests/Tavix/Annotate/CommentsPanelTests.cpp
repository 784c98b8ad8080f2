// The comments panel's widgets, offscreen: texts and placeholders, lines, the detail's buttons and
// the undo actions its edits leave.
#include "CommentsTestSupport.h"

#include <Tavix/Annotate/CommentDetail.h>
#include <Tavix/Annotate/CommentLine.h>
#include <Tavix/Annotate/CommentStyle.h>
#include <Tavix/Annotate/CommentsPanel.h>
#include <Tavix/Window/Symbols.h>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The panel sits on Wired's model, so typing, clicks and edits run from the widgets through the
// model to the editor, and changes come back as new lines and details. Wired is the base class so
// that the model exists before the panel takes it and outlives the panel. The tests look at both
// ends: widget texts and states on one side, the model's selection and the undo actions on the
// other.
struct Shown : Wired {
    CommentsPanel panel{model};
    template <class... Args> explicit Shown(Args &&...args) : Wired(std::forward<Args>(args)...)
    {
        // The panel must really be shown: isVisible() is false for each child of a hidden window,
        // so the placeholder and label checks would fail.
        panel.resize(300, 700);
        panel.show();
    }
    // Types into the filter field as a user does.
    void type(const QString &text)
    {
        // keyClicks adds to what the field holds, so the old filter is cleared first.
        panel.filterField()->clear();
        QTest::keyClicks(panel.filterField(), text);
    }
    CommentLine *line(int id) const
    {
        // Section headers are items of the same list, and the cast gives null for them. The result
        // is null when no line has the id, for example when the filter hides it.
        for (int i = 0; i < panel.list()->count(); ++i)
            if (auto *l = qobject_cast<CommentLine *>(panel.list()->itemWidget(panel.list()->item(i))); l && l->row().id == id)
                return l;
        return nullptr;
    }
};

// Whether a visible label of `widget` reads `text`.
bool showsText(const QWidget *widget, const QString &text)
{
    // The search covers all descendants, and a label inside a hidden parent does not count as
    // visible.
    for (const QLabel *label : widget->findChildren<QLabel *>())
        if (label->text() == text && label->isVisible())
            return true;
    return false;
}

CommentRow rowOf(const char *type, int depth, const char *author = "", std::optional<QString> quote = std::nullopt,
                 const char *text = "")
{
    // Static, so that one document serves all rows and outlives them. The annotation is only there
    // to fill the row's fields: it is never put on a page, and the cases differ in type, depth,
    // author, quote and text alone.
    static const PdfDocument doc = PdfDocument::fromBytes(makePdf({""}));
    static const PdfAnnotationObject a = PdfAnnotationObject::create(doc, "Text");
    return CommentRow{1, a, a, depth, 0, QLatin1String(type), QLatin1String(author), std::nullopt, QLatin1String(text), quote};
}

} // namespace

TEST(CommentsPanel, PlaceholdersForNoCommentsAndNoMatch)
{
    Shown empty(PdfDocument::fromBytes(makePdf({""})), QString());
    EXPECT_EQ(empty.panel.filterField()->placeholderText(), QStringLiteral("Filter comments"));
    EXPECT_TRUE(empty.panel.placeholder()->isVisible());
    EXPECT_EQ(empty.panel.placeholder()->text(), QStringLiteral("No comments yet"));

    Shown s("replies.pdf");
    EXPECT_FALSE(s.panel.placeholder()->isVisible());
    // The words travel from the field to the model's filter, and the empty result then picks the
    // other placeholder text.
    s.type(QStringLiteral("no such words"));
    EXPECT_EQ(s.model.filter(), QStringLiteral("no such words"));
    EXPECT_EQ(s.panel.placeholder()->text(), QStringLiteral("No comments match"));
    EXPECT_TRUE(s.panel.placeholder()->isVisible());
    s.type(QStringLiteral("   "));
    EXPECT_FALSE(s.panel.placeholder()->isVisible()); // blanks list everything
    // The field still holds three blanks here. Clearing the filter on the model must empty it too,
    // so the two are kept equal in both directions.
    s.model.setFilter(QString());
    EXPECT_EQ(s.panel.filterField()->text(), QString());
    EXPECT_EQ(s.panel.list()->count(), 4 + 15); // a header per section and a line per row
    EXPECT_EQ(s.panel.list()->item(0)->text(), QStringLiteral("Page 1"));
}

TEST(CommentsPanel, LineSymbolsNamesIndentsAndAccessibility)
{
    const struct {
        const char *type;
        int depth;
        const char *symbol, *kindName;
    } cases[] = {
        {"Highlight", 0, "highlighter", "Highlight"}, {"Underline", 0, "underline", "Underline"},
        {"StrikeOut", 0, "strikethrough", "Strike Through"}, {"Text", 0, "note.text", "Note"},
        {"Ink", 0, "scribble", "Draw"}, {"Square", 0, "rectangle", "Rectangle"}, {"Circle", 0, "oval", "Oval"},
        {"Line", 0, "line.diagonal", "Line"}, {"FreeText", 0, "text.bubble", "FreeText"},
        {"Highlight", 2, "arrowshape.turn.up.left", "Reply"},
    };
    // Depth goes before type: the last case is a Highlight at depth 2 and still gets the reply
    // arrow and the name "Reply". FreeText has no name of its own and shows its PDF subtype.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const CommentRow row = rowOf(c.type, c.depth);
        EXPECT_EQ(CommentLine::symbol(row), QLatin1String(c.symbol));
        EXPECT_EQ(CommentLine::kindName(row), QLatin1String(c.kindName));
        // A symbol name without a picture would pass the text checks above, so the icon itself is
        // loaded as well.
        EXPECT_FALSE(Symbols::icon(CommentLine::symbol(row)).isNull());
    }
    // The parts are joined with commas and empty ones are left out, so a reply without an author
    // or quote reads "Reply, agreed".
    EXPECT_EQ(CommentLine::accessibility(rowOf("Highlight", 0, "Ada", QStringLiteral("the engine"))),
              QStringLiteral("Highlight, Ada, the engine"));
    EXPECT_EQ(CommentLine::accessibility(rowOf("Text", 1, "", std::nullopt, "agreed")), QStringLiteral("Reply, agreed"));
    // Each level adds 14 up to the sixth, where 6 * 14 = 84. Depth 9 would give 126 but stays at
    // 84, so deep threads keep room for their text.
    EXPECT_EQ(CommentLine::indent(0), 0);
    EXPECT_EQ(CommentLine::indent(1), 14);
    EXPECT_EQ(CommentLine::indent(6), 84);
    EXPECT_EQ(CommentLine::indent(9), 84);
}

TEST(CommentsPanel, LinesShowAuthorQuoteTextOrKind)
{
    Shown s("comments.pdf");
    // Collects the labels a line really has, in a fixed order. A missing label adds no entry, so
    // comparing whole lists also proves which labels are absent.
    const auto texts = [&](int id) {
        QStringList out;
        for (const char *name : {"author", "quote", "text", "kind"})
            if (auto *label = s.line(id)->findChild<QLabel *>(QLatin1String(name)))
                out.append(QLatin1String(name) + u'=' + label->text());
        return out;
    };
    const QList<CommentRow> rows = s.model.sections()[0].rows;
    EXPECT_EQ(texts(rows[1].id), QStringList({"author=Café Reader", "quote=Squiggly words"}));
    EXPECT_EQ(texts(rows[4].id), QStringList({"author=Unknown author", "kind=FreeText"}));
    EXPECT_EQ(texts(rows[5].id), QStringList({"author=Other App", "text=Insert a comma"}));
    // "Unknown author" is only shown in the line. The accessible name leaves a missing author out.
    EXPECT_EQ(s.line(rows[4].id)->accessibleName(), QStringLiteral("FreeText"));
    // Depths 6 and 9 are indented alike.
    const QList<CommentRow> deep = s.model.sections()[1].rows;
    EXPECT_EQ(s.line(deep[6].id)->layout()->contentsMargins().left(), 84);
    EXPECT_EQ(s.line(deep[9].id)->layout()->contentsMargins().left(), 84);
    // Depth 3 is below the limit: 3 * 14 = 42.
    EXPECT_EQ(s.line(deep[3].id)->layout()->contentsMargins().left(), 42);
}

TEST(CommentsPanel, DetailTextsAndReplyButton)
{
    Shown s("replies.pdf");
    EXPECT_EQ(s.panel.detail(), nullptr);
    s.model.setSelected(s.id("root"));
    CommentDetail *detail = s.panel.detail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->textField()->placeholderText(), QStringLiteral("Comment"));
    EXPECT_EQ(detail->textField()->toPlainText(), QStringLiteral("root"));
    EXPECT_EQ(detail->deleteButton()->text(), QStringLiteral("Delete Comment"));
    EXPECT_EQ(detail->deleteButton()->toolTip(), QStringLiteral("Delete this comment with its replies"));
    EXPECT_FALSE(detail->replyButton()->isEnabled());
    EXPECT_EQ(detail->replyButton()->toolTip(), QStringLiteral("Add a reply to this comment"));
    // Blanks alone do not count as a reply, neither for the button nor for the Return key.
    QTest::keyClicks(detail->replyField(), QStringLiteral("   "));
    EXPECT_FALSE(detail->replyButton()->isEnabled());
    QTest::keyClick(detail->replyField(), Qt::Key_Return);
    EXPECT_EQ(detail->replyField()->text(), QStringLiteral("   ")); // nothing sent, the spaces stay
    QTest::keyClicks(detail->replyField(), QStringLiteral("answer"));
    ASSERT_TRUE(detail->replyButton()->isEnabled());
    // The click adds the reply and picks it, which replaces the detail. The `detail` pointer must
    // not be used after this, so the panel is asked again below.
    detail->replyButton()->click();

    // The new reply is picked: a fresh detail for it.
    const CommentRow *made = s.model.selectedRow();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text, QStringLiteral("answer"));
    EXPECT_EQ(made->depth, 1);
    ASSERT_NE(s.panel.detail(), nullptr);
    EXPECT_EQ(s.panel.detail()->row().id, made->id);
    EXPECT_EQ(s.panel.detail()->textField()->placeholderText(), QStringLiteral("Reply text"));
    EXPECT_EQ(s.panel.detail()->deleteButton()->text(), QStringLiteral("Delete Reply"));
    EXPECT_EQ(s.panel.detail()->deleteButton()->toolTip(), QStringLiteral("Delete this reply and the replies under it"));
    // Each line's item carries its row id under this role, which shows that the list's current
    // line moved along with the pick.
    EXPECT_EQ(s.panel.list()->currentItem()->data(Qt::UserRole + 1).toInt(), made->id);
}

TEST(CommentsPanel, ReplyRefusedInAProtectedPdf)
{
    PdfDocument doc = openFixture("encrypted.pdf");
    ASSERT_TRUE(doc.unlock(QStringLiteral("secret")));
    PdfAnnotationObject note = PdfAnnotationObject::create(doc, "Text");
    note.setRect(QRectF(10, 10, 20, 20));
    note.addTo(doc.page(0));
    Shown s(doc, fixture("encrypted.pdf"));
    // A row's id is the object number of its annotation.
    s.model.setSelected(note.objectNumber());
    CommentDetail *detail = s.panel.detail();
    ASSERT_NE(detail, nullptr);
    const QString sentence = QStringLiteral("Replies cannot be saved into a protected PDF yet.");
    // Text like this would enable the button in an ordinary document, so only the refusal can be
    // keeping it disabled here.
    QTest::keyClicks(detail->replyField(), QStringLiteral("answer"));
    EXPECT_FALSE(detail->replyButton()->isEnabled());
    EXPECT_EQ(detail->replyButton()->toolTip(), sentence);
    EXPECT_TRUE(showsText(detail, sentence));
}

TEST(CommentsPanel, DeleteRefusedOnAPageWhoseLinksWereNotRead)
{
    Shown s("replies.pdf"); // page 2 holds an /Annots entry that is no annotation
    // The refusal depends on the page and not on this comment: other replies that point to it may
    // have gone unread, and they would lose their parent.
    s.model.setSelected(s.id("parent"));
    CommentDetail *detail = s.panel.detail();
    ASSERT_NE(detail, nullptr);
    const QString notice = QStringLiteral(
        "This page's reply links could not be read, so deleting here could leave other apps' replies orphaned.");
    EXPECT_FALSE(detail->deleteButton()->isEnabled());
    EXPECT_EQ(detail->deleteButton()->toolTip(), notice);
    EXPECT_TRUE(showsText(detail, notice));
}

TEST(CommentsPanel, OneEditCommentPerChangedCommitAndNoneForFocus)
{
    Shown s("replies.pdf");
    s.model.setSelected(s.id("reply 1"));
    QPlainTextEdit *field = s.panel.detail()->textField();
    // Losing focus with unchanged text must not leave an undo action, or merely clicking through
    // the fields would fill the undo list.
    field->setFocus();
    s.panel.detail()->replyField()->setFocus(); // focus in and out, nothing typed
    EXPECT_FALSE(s.undo.canUndo());

    field->setPlainText(QStringLiteral("reply 1, edited"));
    s.model.setSelected(s.id("reply 2")); // another pick commits the old detail
    EXPECT_EQ(s.undo.undoActionName(), QStringLiteral("Edit Comment"));
    // The lookup goes by the new text, so it also proves that the commit refreshed the model's
    // rows.
    EXPECT_EQ(s.annotation("reply 1, edited").read().contents, QStringLiteral("reply 1, edited"));
    // One undo empties the list, so the commit left exactly one action.
    s.undo.undo();
    EXPECT_FALSE(s.undo.canUndo());

    // Edited, then deleted: the removal leaves no edit of a removed annotation behind.
    s.model.setSelected(s.id("reply 2"));
    s.panel.detail()->textField()->setPlainText(QStringLiteral("about to go"));
    // The text set above is still uncommitted. If deleting committed it first, an edit action
    // would lie under the removal and the single undo below would not empty the list.
    s.panel.detail()->deleteComment();
    EXPECT_EQ(s.model.selected(), std::nullopt);
    EXPECT_EQ(s.panel.detail(), nullptr);
    EXPECT_EQ(s.undo.undoActionName(), QStringLiteral("Delete Reply"));
    s.undo.undo();
    EXPECT_FALSE(s.undo.canUndo());
}
