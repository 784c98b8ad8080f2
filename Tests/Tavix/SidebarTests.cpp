/*
 * Checks the sidebar of a document window, from the arithmetic of one thumbnail cell up to clicks
 * in a shown window. The window tests build a DocumentModel over a fixture PDF, then a
 * DocumentWindow or an OutlineList over that model. State goes both ways through the model: a test
 * changes page, mode or theme there and looks at the widgets, or clicks a widget and reads the
 * model back. Pages are counted from 1 in the model and rows from 0 in the lists, so row 2 stands
 * for page 3.
 */
#include "Annotate/AnnotatingPDFView.h"
#include "App/LaunchOptions.h"
#include "Document/DocumentModel.h"
#include "Window/DocumentWindow.h"
#include "Window/OutlineList.h"
#include "Window/SidebarView.h"
#include "Window/ThumbnailCell.h"
#include "Window/ThumbnailList.h"

#include "DrawingState.h"
#include "PdfView/ViewTestSupport.h"

#include <Foundation/Defaults.h>
#include <TavixViewer/PageDrawing.h>

#include <QAccessible>
#include <QLabel>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

TEST(ThumbnailCell, SizesAndLabels)
{
    // The picture fills the width unless that makes it taller than maxHeight; then the height is
    // capped and the width follows. A 100 by 1000 page at width 128 would be 1280 high, so it
    // becomes 24 by 240. An empty page has to give an empty picture, not a division by zero.
    struct Case {
        QSizeF page;
        double width, maxHeight;
        QSizeF picture;
    };
    const QList<Case> cases = {
        {{792, 612}, 128, 240, {128, 128 * 612 / 792.0}},
        {{100, 1000}, 128, 240, {24, 240}},
        {{612, 792}, 176, 300, {176, 176 * 792 / 612.0}},
        {{0, 0}, 128, 240, {0, 0}},
    };
    for (const Case &c : cases) {
        const QSizeF picture = ThumbnailCell::pictureSize(c.page, c.width, c.maxHeight);
        EXPECT_NEAR(picture.width(), c.picture.width(), 1e-9) << c.page.width();
        EXPECT_NEAR(picture.height(), c.picture.height(), 1e-9) << c.page.width();
    }
    // A literal value, so the check doesn't rest on the same formula as the table: 128 * 612 / 792
    // is about 98.91.
    EXPECT_NEAR(ThumbnailCell::pictureSize({792, 612}, 128, 240).height(), 98.9, 0.05);
    // An empty label and an index past the end both fall back to the index plus one: index 3 gives
    // "4" and index 9 gives "10".
    const QStringList labels = {"i", "ii", "", ""};
    EXPECT_EQ(ThumbnailCell::label(labels, 0), "i");
    EXPECT_EQ(ThumbnailCell::label(labels, 3), "4");
    EXPECT_EQ(ThumbnailCell::label(labels, 9), "10");
    EXPECT_EQ(ThumbnailCell::accessibleName(labels, 3), "Page 4");
    EXPECT_EQ(ThumbnailCell::accessibleName(labels, 1), "Page ii");
    const PdfDocument rotated = openFixture("rotated.pdf");
    // An index past the last page gives 612 by 792 instead of failing.
    EXPECT_EQ(ThumbnailCell::pageSize(rotated, 99), QSizeF(612, 792));
    EXPECT_EQ(ThumbnailCell::pageSize(rotated, 0), PageThumbnail::size(rotated.page(0)));
}

// A window's content over a model, with a fresh store of defaults.
struct WindowTest : DrawingState {
    QTemporaryDir folder;
    // Declared after folder because its path comes from it; members are also destroyed in reverse
    // order, so the directory outlives the store.
    Defaults defaults{folder.filePath("defaults.json")};
    // The launch options are shared by the whole process, so they are reset before and after each
    // test to keep one from affecting the next.
    WindowTest() { LaunchOptions::shared() = LaunchOptions(); }
    ~WindowTest() override { LaunchOptions::shared() = LaunchOptions(); }
};

TEST_F(WindowTest, TheContentsMarkTheEntryOfThePage)
{
    // Ten pages with entries on pages 3, 5 (with a child on 7) and 9.
    DocumentModel model(openFixture("outline-pages.pdf"), fixture("outline-pages.pdf"), defaults);
    model.setSidebar(SidebarKind::outline);
    DocumentWindow window(model);
    window.resize(700, 500);
    window.show();
    auto *list = qobject_cast<OutlineList *>(window.sidebar()->list());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tree(), nullptr);
    // The mark is the last entry at or before the page, children included: page 8 still marks
    // "Seven", and pages 1 and 2 come before any entry.
    const QStringList marked = {"", "", "Three", "Three", "Five", "Five", "Seven", "Seven", "Nine", "Nine"};
    for (int page = 1; page <= 10; ++page) {
        model.go(page);
        EXPECT_EQ(list->current(), marked[page - 1]) << page;
    }
    // A press goes to the entry.
    QTreeView *tree = list->tree();
    tree->expandAll();
    // "Five" is the second top-level row, as "Seven" sits beneath it. The loop left the model on
    // page 10, so reaching page 5 must come from the click.
    const QModelIndex five = tree->model()->index(1, 0);
    EXPECT_EQ(five.data().toString(), "Five");
    EXPECT_EQ(tree->model()->index(1, 1).data().toString(), "5");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(five).center());
    EXPECT_EQ(model.pageNumber(), 5);

    // Picking Pages switches the list through the model.
    window.sidebar()->segment(SidebarKind::pages)->click();
    EXPECT_EQ(model.sidebar(), SidebarKind::pages);
    ASSERT_NE(window.sidebar(), nullptr);
    EXPECT_NE(qobject_cast<ThumbnailList *>(window.sidebar()->list()), nullptr);
}

TEST_F(WindowTest, WithoutAnOutlineTheContentsSaySo)
{
    DocumentModel model(openFixture("article.pdf"), fixture("article.pdf"), defaults);
    OutlineList list(model);
    EXPECT_EQ(list.tree(), nullptr);
    QStringList texts;
    for (QLabel *label : list.findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_EQ(texts, (QStringList{"No table of contents", "This file does not carry one."}));

    DocumentModel labelled(openFixture("labels-outline.pdf"), fixture("labels-outline.pdf"), defaults);
    OutlineList entries(labelled);
    ASSERT_NE(entries.tree(), nullptr);
    // Every entry in document order, with its depth and its 1-based page number.
    QStringList listed;
    // A std::function, because the lambda has to call itself by name. Column 0 holds the title and
    // column 1 the page; the invalid index passed first stands for the root.
    const std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
        const QAbstractItemModel *items = entries.tree()->model();
        for (int row = 0; row < items->rowCount(parent); ++row) {
            const QModelIndex entry = items->index(row, 0, parent);
            listed.append(QString(depth * 2, ' ') + entry.data().toString() + " | "
                          + items->index(row, 1, parent).data().toString());
            walk(entry, depth + 1);
        }
    };
    walk({}, 0);
    EXPECT_EQ(listed, (QStringList{"Front Matter | 1", "  Preface | 2", "  Contents | 3", "Chapters | 4",
                                   "  Chapter One | 4", "  Chapter Two | 5", "  Chapter Three | 6", "Appendix | 7"}));
}

TEST_F(WindowTest, TheSidebarShowsOnlyInPageModeOutOfFocusAndOverview)
{
    DocumentModel model(openFixture("article.pdf"), fixture("article.pdf"), defaults);
    DocumentWindow window(model);
    EXPECT_EQ(window.sidebar(), nullptr);
    // Here the sidebar is chosen after the window exists, so the window has to follow the model's
    // change.
    model.setSidebar(SidebarKind::pages);
    ASSERT_NE(window.sidebar(), nullptr);
    EXPECT_EQ(window.sidebar()->width(), SidebarView::columnWidth);
    // Each state is entered and left on its own. The sidebar is asked for anew every time, as it
    // is null while hidden.
    for (auto hide : std::initializer_list<std::function<void(bool)>>{
             [&](bool on) { model.setMode(on ? ViewMode::read : ViewMode::page); },
             [&](bool on) { model.setFocus(on); }, [&](bool on) { model.setOverview(on); }}) {
        hide(true);
        EXPECT_EQ(window.sidebar(), nullptr);
        hide(false);
        EXPECT_NE(window.sidebar(), nullptr);
    }
    // The page view stays where it is through all of it.
    EXPECT_TRUE(window.pageSplit()->isAncestorOf(model.pdfView()));
}

TEST_F(WindowTest, ThePagesListShowsPicturesInTheThemeDrawn)
{
    DocumentModel model(openFixture("article.pdf"), fixture("article.pdf"), defaults);
    model.setSidebar(SidebarKind::pages);
    DocumentWindow window(model);
    window.resize(700, 900);
    window.show();
    auto *list = qobject_cast<ThumbnailList *>(window.sidebar()->list());
    ASSERT_NE(list, nullptr);
    // True once the row has a picture in the given theme. The repaint runs at once, and a row with
    // nothing loaded yet gives null, so this is polled with waitFor.
    const auto shown = [&](int row, PageTheme theme) {
        list->viewport()->repaint();
        const ThumbnailLoads::Loaded *loaded = list->loads().loaded(row);
        return loaded && loaded->image && loaded->shownTheme == theme;
    };
    ASSERT_TRUE(waitFor([&] { return shown(0, model.drawn()); }));
    EXPECT_EQ(list->loads().loaded(0)->image->width(), 256);
    EXPECT_GE(model.thumbnails().drawn(), 1);

    model.setTheme(PageTheme::sepia);
    // The old picture is not shown in the new theme; the new one comes.
    EXPECT_NE(list->loads().loaded(0)->shownTheme, PageTheme(PageTheme::sepia));
    ASSERT_TRUE(waitFor([&] { return shown(0, PageTheme::sepia); }));
    // A copy of the image, which stays valid whatever the list does with its own. The pixel near
    // the corner lies in the blank margin, so it should match the paper colour within 2 per
    // channel.
    const QImage sepia = *list->loads().loaded(0)->image;
    const QColor paper = PageTheme(PageTheme::sepia).paper(), corner = sepia.pixelColor(2, 2);
    EXPECT_NEAR(corner.red(), paper.red(), 2);
    EXPECT_NEAR(corner.green(), paper.green(), 2);
    EXPECT_NEAR(corner.blue(), paper.blue(), 2);

    // Rows are read as "Page " and their label, the current one selected.
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(rows, nullptr);
    QAccessibleTableInterface *table = rows->tableInterface();
    ASSERT_NE(table, nullptr);
    for (int row = 0; row < 3; ++row) {
        QAccessibleInterface *cell = table->cellAt(row, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), QString("Page %1").arg(row + 1));
        EXPECT_EQ(cell->state().selected, row == 0) << row;
    }
    // Moving the model alone must move the selection: page 2 is row 1, and row 0 has to lose it.
    model.go(2);
    EXPECT_TRUE(table->cellAt(1, 0)->state().selected);
    EXPECT_FALSE(table->cellAt(0, 0)->state().selected);

    // A click goes to the page.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->row(2)).center());
    EXPECT_EQ(model.pageNumber(), 3);
}

} // namespace
