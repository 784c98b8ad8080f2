#include <Foundation/Defaults.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class DefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("config/defaults.json")); }
};

TEST_F(DefaultsTest, ValuesKeepTheirTypeAcrossReopening)
{
    {
        Defaults store(path());
        store.set(u"read.keepBooks"_qs, u"true"_qs);
        store.set(u"readaloud.speech.playbackSpeed"_qs, 1.25);
        store.set(u"viewer.keepPhotos"_qs, false);
        store.set(u"list"_qs, QJsonArray{1, u"a"_qs});
    }
    Defaults store(path());
    EXPECT_EQ(store.boolean(u"read.keepBooks"_qs), std::nullopt); // a string is not a Boolean
    EXPECT_EQ(store.string(u"read.keepBooks"_qs), u"true"_qs);
    EXPECT_EQ(store.number(u"readaloud.speech.playbackSpeed"_qs), 1.25);
    EXPECT_EQ(store.boolean(u"viewer.keepPhotos"_qs), false);
    EXPECT_EQ(store.number(u"viewer.keepPhotos"_qs), std::nullopt);
    EXPECT_EQ(store.object(u"list"_qs).toArray().size(), 2);
    EXPECT_TRUE(store.object(u"missing"_qs).isUndefined());
}

TEST_F(DefaultsTest, RegisteredValuesAreFallbacksNeverWritten)
{
    Defaults store(path());
    store.registerDefaults({{u"NSTreatUnknownArgumentsAsOpen"_qs, u"NO"_qs}, {u"view.theme"_qs, u"paper"_qs}});
    EXPECT_EQ(store.string(u"view.theme"_qs), u"paper"_qs);
    store.set(u"view.theme"_qs, u"night"_qs);
    EXPECT_EQ(store.string(u"view.theme"_qs), u"night"_qs);
    store.remove(u"view.theme"_qs);
    EXPECT_EQ(store.string(u"view.theme"_qs), u"paper"_qs);

    Defaults reopened(path());
    EXPECT_FALSE(reopened.contains(u"view.theme"_qs));
    EXPECT_FALSE(reopened.contains(u"NSTreatUnknownArgumentsAsOpen"_qs));
}

TEST_F(DefaultsTest, ChangesAreAnnouncedOnce)
{
    Defaults store(path());
    QStringList seen;
    QObject::connect(&store, &Defaults::changed, [&](const QString &key) { seen.append(key); });
    store.set(u"a"_qs, 1);
    store.set(u"a"_qs, 1); // same value: no change
    store.set(u"a"_qs, 2);
    store.remove(u"a"_qs);
    store.remove(u"a"_qs);
    EXPECT_EQ(seen, (QStringList{u"a"_qs, u"a"_qs, u"a"_qs}));
}

TEST_F(DefaultsTest, ADamagedFileReadsAsEmpty)
{
    QDir().mkpath(dir.filePath(u"config"_qs));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    Defaults store(path());
    EXPECT_FALSE(store.contains(u"a"_qs));
    store.set(u"a"_qs, true);
    EXPECT_EQ(Defaults(path()).boolean(u"a"_qs), true);
}
