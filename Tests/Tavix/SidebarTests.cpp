#include "Annotate/AnnotatingPDFView.h"
#include "App/LaunchOptions.h"
#include "Document/DocumentModel.h"
#include "Window/DocumentWindow.h"
#include "Window/OutlineList.h"
#include "Window/SidebarView.h"
#include "Window/ThumbnailCell.h"
#include "Window/ThumbnailList.h"
#include "Window/ThumbnailStore.h"

#include "PdfView/ViewTestSupport.h"

#include <Foundation/Defaults.h>
#include <TavixViewer/PageDrawing.h>

#include <QLabel>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <future>
#include <thread>

namespace {

// Whatever the test sets, drawing goes back to normal with photographs kept.
struct DrawingState : ::testing::Test {
    DrawingState()
    {
        PageDrawing::setTheme(PageTheme::normal);
        PageDrawing::setKeepsPhotos(true);
    }
    ~DrawingState() override
    {
        PageDrawing::setTheme(PageTheme::normal);
        PageDrawing::setKeepsPhotos(true);
    }
};

// A store whose drawing is scripted: a small picture, and whatever `during` does meanwhile.
struct StoreTest : DrawingState {
    PdfDocument pdf = PdfDocument::fromBytes(makePdf({"", "", ""}));
    std::atomic_int draws = 0;
    std::function<void()> during;
    QSize size{8, 10};
    ThumbnailStore store{[this](const PdfPage &, double, double scale) -> std::optional<QImage> {
        ++draws;
        if (during)
            during();
        QImage picture(size * int(scale), QImage::Format_RGB32);
        picture.fill(Qt::white);
        return picture;
    }};

    struct Answer {
        bool done = false;
        std::optional<QImage> picture;
    };
    std::shared_ptr<Answer> ask(int index, PageTheme theme, double width, ThumbnailStore::Cancel *cancel = nullptr)
    {
        auto answer = std::make_shared<Answer>();
        ThumbnailStore::Cancel flag = store.image(pdf.page(index), index, theme, width,
                                                  [answer](const std::optional<QImage> &p) { *answer = {true, p}; });
        if (cancel)
            *cancel = flag;
        return answer;
    }
    std::optional<QImage> wait(const std::shared_ptr<Answer> &answer)
    {
        EXPECT_TRUE(waitFor([&] { return answer->done; }));
        return answer->picture;
    }
};

TEST_F(StoreTest, KeysAndTheCache)
{
    EXPECT_EQ(ThumbnailStore::key(3, PageTheme::sepia, 128.9), "3-sepia-128-true");
    PageDrawing::setKeepsPhotos(false);
    EXPECT_EQ(ThumbnailStore::key(0, PageTheme::auto_, 176), "0-auto-176-false");
    PageDrawing::setKeepsPhotos(true);

    // Drawn at twice the width, stored, and answered from the store the second time.
    EXPECT_TRUE(wait(ask(0, PageTheme::normal, 128)));
    EXPECT_EQ(store.drawn(), 1);
    auto again = ask(0, PageTheme::normal, 128);
    EXPECT_TRUE(again->done);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(store.drawn(), 1);
    // Another width is another picture.
    EXPECT_TRUE(wait(ask(0, PageTheme::normal, 176)));
    EXPECT_EQ(store.count(), 2);
    store.emptyCache();
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(store.bytes(), 0);
    EXPECT_FALSE(ask(0, PageTheme::normal, 128)->done);
}

TEST_F(StoreTest, NothingIsDrawnOrKeptInAnotherThemeOrPhotographsChoice)
{
    // A theme that is not the one drawn: nothing drawn, nothing stored.
    EXPECT_FALSE(wait(ask(1, PageTheme::sepia, 128)));
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(store.drawn(), 0);

    // The photographs switch flips while the picture is drawn: answered as nothing, not stored.
    during = [] { PageDrawing::setKeepsPhotos(false); };
    EXPECT_FALSE(wait(ask(1, PageTheme::normal, 128)));
    EXPECT_EQ(draws, 1);
    // The theme switches while drawing: the same.
    during = [] { PageDrawing::setTheme(PageTheme::dark); };
    PageDrawing::setKeepsPhotos(true);
    EXPECT_FALSE(wait(ask(1, PageTheme::normal, 128)));
    EXPECT_EQ(store.drawn(), 0);
    EXPECT_EQ(store.count(), 0);

    // The switch flips after the drawing, before the answer is stored: answered, not stored.
    during = nullptr;
    PageDrawing::setTheme(PageTheme::normal);
    auto answer = ask(2, PageTheme::normal, 128);
    // Without running the event loop, so that the answer cannot be stored before the flip.
    QDeadlineTimer deadline(30000);
    while (draws < 3 && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(draws, 3);
    PageDrawing::setKeepsPhotos(false);
    wait(answer);
    EXPECT_EQ(store.drawn(), 0);
    EXPECT_EQ(store.count(), 0);
}

TEST_F(StoreTest, ACancelledRequestDrawsNothingEvenWhenQueued)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    during = [released] { released.wait(); };
    auto first = ask(0, PageTheme::normal, 128);
    ThumbnailStore::Cancel cancel;
    auto second = ask(1, PageTheme::normal, 128, &cancel);
    *cancel = true;
    release.set_value();
    EXPECT_TRUE(wait(first));
    EXPECT_FALSE(wait(second));
    EXPECT_EQ(draws, 1);
}

TEST_F(StoreTest, TheStoreKeepsAtMostItsCountAndBytes)
{
    for (int i = 0; i <= ThumbnailStore::countLimit; ++i)
        wait(ask(i % 3, PageTheme::normal, 10 + i));
    EXPECT_EQ(store.count(), ThumbnailStore::countLimit);
    EXPECT_EQ(store.drawn(), ThumbnailStore::countLimit + 1);
    // The most recent stays.
    EXPECT_TRUE(ask(ThumbnailStore::countLimit % 3, PageTheme::normal, 10 + ThumbnailStore::countLimit)->done);

    store.emptyCache();
    size = {1500, 2000}; // 48 MB a picture at scale 2
    for (int i = 0; i < 6; ++i)
        wait(ask(0, PageTheme::normal, 1000 + i));
    EXPECT_LE(store.bytes(), ThumbnailStore::byteLimit);
    EXPECT_EQ(store.count(), int(ThumbnailStore::byteLimit / (3000 * 4000 * 4)));
}

TEST_F(StoreTest, AFloodOfRequestsCancellationsAndThemeFlips)
{
    QList<std::shared_ptr<Answer>> answers;
    const QList<PageTheme> themes = {PageTheme::normal, PageTheme::sepia, PageTheme::dark};
    for (int i = 0; i < 300; ++i) {
        ThumbnailStore::Cancel cancel;
        answers.append(ask(i % 3, themes[i % 3], 20 + i % 7, &cancel));
        if (i % 4 == 0)
            *cancel = true;
        if (i % 25 == 0)
            PageDrawing::setTheme(themes[(i / 25) % 3]);
        if (i % 10 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_TRUE(waitFor([&] { return std::all_of(answers.begin(), answers.end(), [](const auto &a) { return a->done; }); }));
    EXPECT_LE(store.drawn(), draws.load());
}

TEST(ThumbnailCell, SizesAndLabels)
{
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
    EXPECT_NEAR(ThumbnailCell::pictureSize({792, 612}, 128, 240).height(), 98.9, 0.05);
    const QStringList labels = {"i", "ii", "", ""};
    EXPECT_EQ(ThumbnailCell::label(labels, 0), "i");
    EXPECT_EQ(ThumbnailCell::label(labels, 3), "4");
    EXPECT_EQ(ThumbnailCell::label(labels, 9), "10");
    const PdfDocument rotated = openFixture("rotated.pdf");
    EXPECT_EQ(ThumbnailCell::pageSize(rotated, 99), QSizeF(612, 792));
    EXPECT_EQ(ThumbnailCell::pageSize(rotated, 0), PageThumbnail::size(rotated.page(0)));
}

// A window's content over a model, with a fresh store of defaults.
struct WindowTest : DrawingState {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    WindowTest() { LaunchOptions::shared() = LaunchOptions(); }
    ~WindowTest() override { LaunchOptions::shared() = LaunchOptions(); }
};

// Ten pages with outline entries on pages 3, 5 (with a child on 7) and 9.
QByteArray outlined()
{
    QList<QByteArray> pages;
    for (int i = 1; i <= 10; ++i)
        pages.append(textContent({"page " + QByteArray::number(i)}));
    return makePdf(pages, "/Outlines 23 0 R", {},
                   {"<< /Type /Outlines /First 24 0 R /Last 26 0 R /Count 4 >>",
                    "<< /Title (Three) /Parent 23 0 R /Next 25 0 R /Dest [5 0 R /Fit] >>",
                    "<< /Title (Five) /Parent 23 0 R /Prev 24 0 R /Next 26 0 R /Dest [7 0 R /Fit] /First 27 0 R "
                    "/Last 27 0 R /Count 1 >>",
                    "<< /Title (Nine) /Parent 23 0 R /Prev 25 0 R /Dest [11 0 R /Fit] >>",
                    "<< /Title (Seven) /Parent 25 0 R /Dest [9 0 R /Fit] >>"});
}

TEST_F(WindowTest, TheContentsMarkTheEntryOfThePage)
{
    DocumentModel model(PdfDocument::fromBytes(outlined()), QString(), defaults);
    model.setSidebar(SidebarKind::outline);
    DocumentWindow window(model);
    window.resize(700, 500);
    window.show();
    auto *list = qobject_cast<OutlineList *>(window.sidebar()->list());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tree(), nullptr);
    const QStringList marked = {"", "", "Three", "Three", "Five", "Five", "Seven", "Seven", "Nine", "Nine"};
    for (int page = 1; page <= 10; ++page) {
        model.go(page);
        EXPECT_EQ(list->current(), marked[page - 1]) << page;
    }
    // A press goes to the entry.
    QTreeView *tree = list->tree();
    tree->expandAll();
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
    EXPECT_GT(entries.tree()->model()->rowCount(), 0);
}

TEST_F(WindowTest, TheSidebarShowsOnlyInPageModeOutOfFocusAndOverview)
{
    DocumentModel model(openFixture("article.pdf"), fixture("article.pdf"), defaults);
    DocumentWindow window(model);
    EXPECT_EQ(window.sidebar(), nullptr);
    model.setSidebar(SidebarKind::pages);
    ASSERT_NE(window.sidebar(), nullptr);
    EXPECT_EQ(window.sidebar()->width(), SidebarView::columnWidth);
    for (auto hide : std::initializer_list<std::function<void(bool)>>{
             [&](bool on) { model.setMode(on ? ViewMode::read : ViewMode::page); },
             [&](bool on) { model.setFocus(on); }, [&](bool on) { model.setOverview(on); }}) {
        hide(true);
        EXPECT_EQ(window.sidebar(), nullptr);
        hide(false);
        EXPECT_NE(window.sidebar(), nullptr);
    }
    // The page view stays where it is through all of it.
    EXPECT_EQ(model.pdfView()->parentWidget(), static_cast<QWidget *>(window.pageSplit()));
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
    const QImage sepia = *list->loads().loaded(0)->image;
    const QColor paper = PageTheme(PageTheme::sepia).paper(), corner = sepia.pixelColor(2, 2);
    EXPECT_NEAR(corner.red(), paper.red(), 2);
    EXPECT_NEAR(corner.green(), paper.green(), 2);
    EXPECT_NEAR(corner.blue(), paper.blue(), 2);

    // A click goes to the page.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->row(2)).center());
    EXPECT_EQ(model.pageNumber(), 3);
}

} // namespace
