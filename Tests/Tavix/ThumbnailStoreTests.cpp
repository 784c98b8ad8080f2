// The thumbnail store on its own, with a scripted drawing: what is drawn, answered and kept, and
// a flood of requests that a ThreadSanitizer build of this file runs as well (README.md).

#include "Window/ThumbnailStore.h"

#include "DrawingState.h"
#include "PdfView/ViewTestSupport.h"

#include <TavixViewer/PageDrawing.h>

#include <QColor>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

namespace {

// A store whose drawing is scripted: a small picture, and whatever `during` does meanwhile.
struct StoreTest : DrawingState {
    PdfDocument pdf = openFixture("article.pdf"); // three pages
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

// Requests, cancellations, theme and photographs flips and stores going away, all at once. Each
// picture is painted in the colour of the theme it was drawn in: none may answer another theme.
TEST_F(StoreTest, AFloodOfRequestsCancellationsAndFlips)
{
    const QList<PageTheme> themes = {PageTheme::normal, PageTheme::sepia, PageTheme::dark};
    const auto colour = [](PageTheme theme) { return QColor::fromHsv(int(theme) * 40, 255, 255); };
    const ThumbnailStore::Draw painted = [&colour](const PdfPage &, double width, double scale) {
        QImage picture(int(width * scale), 4, QImage::Format_RGB32);
        picture.fill(colour(PageDrawing::theme()));
        return std::optional<QImage>(picture);
    };
    struct Asked {
        PageTheme theme;
        std::shared_ptr<Answer> answer;
    };
    QList<Asked> asked;
    auto flooded = std::make_unique<ThumbnailStore>(painted);
    for (int i = 0; i < 3000; ++i) {
        auto answer = std::make_shared<Answer>();
        const PageTheme theme = themes[i % 3];
        ThumbnailStore::Cancel cancel = flooded->image(pdf.page(i % 3), i % 3, theme, 10 + i % 11,
                                                       [answer](const std::optional<QImage> &p) { *answer = {true, p}; });
        asked.append({theme, answer});
        if (i % 4 == 0)
            *cancel = true;
        if (i % 25 == 0)
            PageDrawing::setTheme(themes[(i / 25) % 3]);
        if (i % 40 == 0)
            PageDrawing::setKeepsPhotos(i % 80 == 0);
        if (i % 10 == 0)
            QCoreApplication::processEvents();
        if (i % 500 == 499) {
            // A window closing with requests queued and one drawing: nothing is answered after it.
            EXPECT_TRUE(waitFor([&] { return std::all_of(asked.begin(), asked.end(), [](const Asked &a) { return a.answer->done; }); }));
            auto closing = std::make_unique<ThumbnailStore>(painted);
            auto late = std::make_shared<Answer>();
            for (int j = 0; j < 50; ++j)
                closing->image(pdf.page(j % 3), j % 3, PageDrawing::theme(), 300, [late](const std::optional<QImage> &p) {
                    *late = {true, p};
                });
            closing.reset();
            QCoreApplication::processEvents();
            EXPECT_FALSE(late->done);
        }
    }
    EXPECT_TRUE(waitFor([&] { return std::all_of(asked.begin(), asked.end(), [](const Asked &a) { return a.answer->done; }); }));
    int pictures = 0;
    for (const Asked &a : std::as_const(asked)) {
        if (!a.answer->picture)
            continue;
        ++pictures;
        EXPECT_EQ(a.answer->picture->pixel(0, 0), colour(a.theme).rgb()) << a.theme.rawValue().toStdString();
    }
    EXPECT_GT(pictures, 0);
    EXPECT_LE(flooded->drawn(), pictures);
    EXPECT_LE(flooded->count(), ThumbnailStore::countLimit);
}

} // namespace
