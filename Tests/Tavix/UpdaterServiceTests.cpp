#include "App/UpdaterService.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

class FakeUpdater : public Updater {
public:
    QMap<QString, QString> headers;
    bool starts = true;
    int started = 0;
    bool canCheck = true;
    void setHttpHeaders(const QMap<QString, QString> &h) override { headers = h; }
    bool start(QString *error) override
    {
        ++started;
        if (!starts)
            *error = "refused";
        return starts;
    }
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override {}
    void report(bool value)
    {
        canCheck = value;
        emit canCheckForUpdatesChanged(value);
    }
};

struct Hook {
    FakeUpdater *made = nullptr;
    QStringList log;
    std::unique_ptr<UpdaterService> service;
    Hook(const QJsonObject &info, bool starts = true)
    {
        service = std::make_unique<UpdaterService>(
            info,
            [this, starts](const QString &) {
                auto updater = std::make_unique<FakeUpdater>();
                updater->starts = starts;
                made = updater.get();
                return updater;
            },
            [this](const QString &line) { log.append(line); });
    }
};

QJsonObject info(const QString &feed, const QString &token)
{
    return {{UpdaterService::feedKey, feed}, {UpdaterService::channelKey, token}};
}

} // namespace

TEST(UpdaterService, WithoutAnHttpsFeedAndAChannelNothingStarts)
{
    const QList<QJsonObject> missing = {
        {},
        info("https://updates.example.org/feed.xml", ""),
        info("", "beta"),
        info("http://updates.example.org/feed.xml", "beta"),
        info("updates.example.org/feed.xml", "beta"),
        {{UpdaterService::feedKey, 7}, {UpdaterService::channelKey, "beta"}},
    };
    for (const QJsonObject &i : missing) {
        Hook run(i);
        EXPECT_EQ(run.made, nullptr);
        EXPECT_EQ(run.service->controller(), nullptr);
        EXPECT_TRUE(run.log.isEmpty());
        QCoreApplication::processEvents();
        EXPECT_FALSE(run.service->canCheckForUpdates());
    }
    // The application's own info configures no updater.
    EXPECT_EQ(UpdaterService::shared().controller(), nullptr);
}

TEST(UpdaterService, StartsWithTheChannelHeaderAndFollowsCanCheckByQueuedCalls)
{
    Hook run(info("https://updates.example.org/feed.xml", "beta"));
    ASSERT_NE(run.made, nullptr);
    EXPECT_EQ(run.service->controller(), run.made);
    EXPECT_EQ(run.made->started, 1);
    EXPECT_EQ(run.made->headers, (QMap<QString, QString>{{"X-Lorewick-Channel", "beta"}}));
    EXPECT_TRUE(run.log.isEmpty());
    // The current value arrives on a later turn, as does every report.
    EXPECT_FALSE(run.service->canCheckForUpdates());
    QCoreApplication::processEvents();
    EXPECT_TRUE(run.service->canCheckForUpdates());
    run.made->report(false);
    EXPECT_TRUE(run.service->canCheckForUpdates());
    QCoreApplication::processEvents();
    EXPECT_FALSE(run.service->canCheckForUpdates());
}

TEST(UpdaterService, AFailedStartLogsOneLineAndKeepsTheController)
{
    Hook run(info("https://updates.example.org/feed.xml", "beta"), false);
    ASSERT_NE(run.service->controller(), nullptr);
    EXPECT_EQ(run.log, QStringList{"Lorewick updater failed to start: refused"});
}
