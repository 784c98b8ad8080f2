/*
 * Checks the life of a tile: requested, drawn, delivered to a callback, cached, made stale and
 * dropped. Deliveries are awaited by running the event loop. The first test holds its drawings at
 * a latch, so that the pending counts can be read before any of them finishes; the second makes
 * its tiles arrive one by one, because the order decides which is evicted.
 */
#include "ViewTestSupport.h"

#include "../../Sources/Platform/PdfView/TileRenderer.h"

#include <QObject>

#include <atomic>
#include <latch>

#include <gtest/gtest.h>

TEST(TileRenderer, CancelledWorkIsDroppedAndCurrentWorkArrives)
{
    QObject receiver;
    QList<TileKey> delivered;
    TileRenderer tiles(&receiver, [&](const TileKey &key) { delivered.append(key); });
    // Shared, because each job keeps its own copy and the cancelled one may run on its own
    // schedule.
    auto gate = std::make_shared<std::latch>(1);
    // 0: not started, 1: drawing, 2: done. The cancelled job may never start at all.
    auto awayState = std::make_shared<std::atomic<int>>(0);
    // Makes a job that waits at the gate; only the job given a state reports its progress.
    auto image = [gate](std::shared_ptr<std::atomic<int>> state) {
        return [gate, state] {
            if (state)
                *state = 1;
            gate->wait();
            QImage out(4, 4, QImage::Format_RGB32);
            out.fill(Qt::red);
            if (state)
                *state = 2;
            return out;
        };
    };
    const TileKey away{0, 1000, 0, 0}, here{1, 1000, 0, 0};
    tiles.request(away, 0, image(awayState));
    tiles.request(here, 0, image(nullptr));
    tiles.request(here, 0, [] { return QImage(); }); // already on its way: not asked twice
    EXPECT_EQ(tiles.pendingCount(), 2);
    tiles.keepOnly({here});
    EXPECT_EQ(tiles.pendingCount(), 1);
    gate->count_down();
    // Waiting for the state to leave 1 covers both outcomes for the cancelled job: it never
    // started, or it has finished drawing.
    ASSERT_TRUE(waitFor([&] { return !delivered.isEmpty() && *awayState != 1; }));
    // Gives a wrongly posted delivery of the cancelled tile a chance to show up before the list is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, QList<TileKey>{here});
    EXPECT_EQ(tiles.find(away), nullptr);
    // Starts out true, so that the check below passes only if find writes false.
    bool stale = true;
    ASSERT_NE(tiles.find(here, &stale), nullptr);
    EXPECT_FALSE(stale);
    // 4 × 4 pixels at 4 bytes each.
    EXPECT_EQ(tiles.bytes(), 64);

    // A changed page keeps its old tile, stale, until the new one arrives.
    tiles.invalidate(1);
    ASSERT_NE(tiles.find(here, &stale), nullptr);
    EXPECT_TRUE(stale);
    tiles.request(here, 0, [] {
        QImage out(8, 8, QImage::Format_RGB32);
        out.fill(Qt::blue);
        return out;
    });
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 2; }));
    // The comma runs find first, for what it writes to stale, and then tests stale.
    EXPECT_FALSE((tiles.find(here, &stale), stale));
    EXPECT_EQ(tiles.find(here)->pixelColor(0, 0), QColor(Qt::blue));
}

TEST(TileRenderer, CacheStaysWithinItsBudgetLeastRecentlyUsedFirst)
{
    QObject receiver;
    int arrivals = 0;
    TileRenderer tiles(&receiver, [&](const TileKey &) { ++arrivals; });
    tiles.setBudget(3 * 400); // three tiles of 10 × 10 pixels
    auto tile = [] {
        QImage out(10, 10, QImage::Format_RGB32);
        out.fill(Qt::green);
        return out;
    };
    for (int i = 0; i < 3; ++i) {
        tiles.request({i, 1000, 0, 0}, 0, tile);
        // Waiting for each tile before asking for the next fixes their age as 0, 1, 2; workers
        // could otherwise finish in another order.
        ASSERT_TRUE(waitFor([&] { return arrivals == i + 1; }));
    }
    tiles.beginFrame();
    tiles.find({0, 1000, 0, 0}); // used in this frame: kept
    // A fourth tile makes 1600 bytes against a budget of 1200, so exactly one has to go. Tile 0
    // was just used, which leaves 1 as the oldest.
    tiles.request({3, 1000, 0, 0}, 0, tile);
    ASSERT_TRUE(waitFor([&] { return arrivals == 4; }));
    EXPECT_EQ(tiles.bytes(), 3 * 400);
    EXPECT_NE(tiles.find({0, 1000, 0, 0}), nullptr);
    EXPECT_EQ(tiles.find({1, 1000, 0, 0}), nullptr); // the least recently used
    EXPECT_NE(tiles.find({2, 1000, 0, 0}), nullptr);
    EXPECT_NE(tiles.find({3, 1000, 0, 0}), nullptr);
}
