/*
 * Checks the queue that decides which chunks go to the voice next, and the store of reading
 * positions kept by document path. The queue test is one sequence on one object, so a call's
 * answer depends on what the earlier calls left queued. The bookmark tests write through the
 * store's functions or put raw JSON under its key, then read back, so the stored shape is tested
 * along with the answers.
 */
#include <Core/ReadAloudBookmarks.h>
#include <Core/ReadAloudQueue.h>

#include <Foundation/Defaults.h>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Finished = ReadAloudQueue::Finished;

TEST(ReadAloudQueue, TopsUpAsChunksFinish)
{
    // Four chunks are held at a time out of the ten: finishing 0 leaves 1 to 3 and makes room for
    // 4.
    ReadAloudQueue queue(10);
    EXPECT_EQ(queue.start(0), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(queue.finished(0), (Finished{{4}, false}));
    EXPECT_EQ(queue.queued(), (QList<int>{1, 2, 3, 4}));
    // Finishing 3 also drops 1 and 2, which come before it, so three places open and 5, 6 and 7
    // fill them. An index that is not queued, such as 42, changes nothing.
    EXPECT_EQ(queue.finished(3), (Finished{{5, 6, 7}, false}));
    EXPECT_EQ(queue.queued(), (QList<int>{4, 5, 6, 7}));
    EXPECT_EQ(queue.finished(42), Finished{});

    // Fewer than four chunks remain here. The end flag turns true when the last held chunk
    // finishes, so 8 reports nothing and 9 reports the end.
    EXPECT_EQ(queue.start(8), (QList<int>{8, 9}));
    EXPECT_EQ(queue.finished(8), Finished{});
    EXPECT_EQ(queue.finished(9), (Finished{{}, true}));

    EXPECT_EQ(queue.start(10), QList<int>{});
    EXPECT_EQ(queue.start(-1), QList<int>{});
    EXPECT_TRUE(queue.queued().isEmpty());
    EXPECT_EQ(queue.finished(5), Finished{});
    queue.start(2);
    queue.clear();
    EXPECT_EQ(queue.finished(2), Finished{});
}

class Bookmarks : public ::testing::Test {
protected:
    // Declared before defaults, whose file path is built from it.
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(u"d.json"_qs)};
};

TEST_F(Bookmarks, MostRecentFirstAndAtMostFifty)
{
    ReadAloudBookmarks::set(120, u"/a.pdf"_qs, defaults);
    ReadAloudBookmarks::set(7, u"/b.pdf"_qs, defaults);
    const QJsonArray stored = defaults.object(ReadAloudBookmarks::key).toArray();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].toObject().value(u"path"_qs).toString(), u"/b.pdf"_qs);
    EXPECT_EQ(ReadAloudBookmarks::location(u"/a.pdf"_qs, defaults), 120);

    // Setting no location removes the entry for that path and leaves the others.
    ReadAloudBookmarks::set(std::nullopt, u"/a.pdf"_qs, defaults);
    EXPECT_EQ(ReadAloudBookmarks::location(u"/a.pdf"_qs, defaults), std::nullopt);
    EXPECT_EQ(ReadAloudBookmarks::location(u"/b.pdf"_qs, defaults), 7);

    // With /b.pdf already stored, fifty more paths make 51 entries, one over the limit.
    for (int i = 0; i < 50; ++i)
        ReadAloudBookmarks::set(i, QStringLiteral("/doc%1.pdf").arg(i), defaults);
    EXPECT_EQ(defaults.object(ReadAloudBookmarks::key).toArray().size(), 50);
    EXPECT_EQ(ReadAloudBookmarks::location(u"/b.pdf"_qs, defaults), std::nullopt);   // the oldest went
    EXPECT_EQ(ReadAloudBookmarks::location(u"/doc0.pdf"_qs, defaults), 0);
}

TEST_F(Bookmarks, MalformedValuesReadAsNothingAndAreReplaced)
{
    defaults.set(ReadAloudBookmarks::key, u"junk"_qs);
    EXPECT_EQ(ReadAloudBookmarks::location(u"/a.pdf"_qs, defaults), std::nullopt);

    const QJsonObject good{{u"path"_qs, u"/a.pdf"_qs}, {u"location"_qs, 3}};
    // An element that is not an object spoils the whole list, even the good entry beside it.
    defaults.set(ReadAloudBookmarks::key, QJsonArray{good, 5});
    EXPECT_EQ(ReadAloudBookmarks::location(u"/a.pdf"_qs, defaults), std::nullopt);

    defaults.set(ReadAloudBookmarks::key,
                 QJsonArray{QJsonObject{{u"path"_qs, u"/s.pdf"_qs}, {u"location"_qs, u"4"_qs}},
                            QJsonObject{{u"path"_qs, u"/f.pdf"_qs}, {u"location"_qs, 2.5}}, good});
    // A location of the wrong type, text or a fraction, spoils just its own entry. The next write
    // drops such entries: good and /b.pdf remain, hence 2.
    EXPECT_EQ(ReadAloudBookmarks::location(u"/s.pdf"_qs, defaults), std::nullopt);
    EXPECT_EQ(ReadAloudBookmarks::location(u"/a.pdf"_qs, defaults), 3);
    ReadAloudBookmarks::set(1, u"/b.pdf"_qs, defaults);
    EXPECT_EQ(defaults.object(ReadAloudBookmarks::key).toArray().size(), 2);

    defaults.set(ReadAloudBookmarks::key, u"junk"_qs);
    ReadAloudBookmarks::set(std::nullopt, u"/x.pdf"_qs, defaults);
    EXPECT_EQ(defaults.object(ReadAloudBookmarks::key), QJsonValue(QJsonArray{}));
}
