// The recognition warm-up: when it runs, what it stores, and when the user is told that
// recognition is being prepared.

#include "ScriptedRecognizer.h"

#include <Foundation/Defaults.h>
#include <TavixPDF/OCRHelper.h>
#include <TavixPDF/OCRHelperProcess.h>
#include <TavixPDF/OCRWarmup.h>
#include <TavixPDF/PageOCR.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSysInfo>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <thread>

namespace {

Ocr::Recognition answer(const QImage &)
{
    return {Ocr::Recognition::Status::recognized, {}};
}

class OCRWarmupTest : public testing::Test {
protected:
    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
};

TEST_F(OCRWarmupTest, WantedOnceForEachBuildAndSystemAndNeverForScriptedRuns)
{
    const struct {
        QStringList arguments;
        std::optional<QString> last;
        bool wanted;
    } cases[] = {
        {{}, std::nullopt, true},
        {{}, QStringLiteral("1.0 (7) on Debian"), true},
        {{}, QStringLiteral("1.1 (8) on Debian"), false},
        {{QStringLiteral("paper.pdf")}, std::nullopt, true},
        {{QStringLiteral("paper.pdf"), QStringLiteral("--trace")}, std::nullopt, false},
        {{QStringLiteral("--")}, QStringLiteral("1.0 (7) on Debian"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OCRWarmup::wanted(c.arguments, c.last, QStringLiteral("1.1 (8) on Debian")), c.wanted) << c.arguments.join(' ').toStdString();
}

TEST_F(OCRWarmupTest, StampsWriteADashForAMissingVersion)
{
    EXPECT_EQ(OCRWarmup::stamp(std::nullopt, std::nullopt, "Debian GNU/Linux 12"), "- (-) on Debian GNU/Linux 12");
    EXPECT_EQ(OCRWarmup::stamp(QStringLiteral("2.1"), QStringLiteral("40"), "Debian"), "2.1 (40) on Debian");
}

TEST_F(OCRWarmupTest, ShowsPreparingOnlyOnAColdMachineThatHasBeenBusyLongEnough)
{
    const struct {
        bool cold;
        std::optional<double> busy;
        bool stalled;
        bool shows;
    } cases[] = {
        {true, 3.0, false, true},   {true, 2.99, false, false}, {true, std::nullopt, false, false},
        {true, 10.0, true, false},  {false, 10.0, false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OCRWarmup::showsPreparing(c.cold, c.busy, c.stalled, 3), c.shows);
}

TEST_F(OCRWarmupTest, StartStoresTheStampOnceTheWarmUpAnswered)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::atomic<int> passes = 0;
    PageOCR::resetForTesting(nullptr, following([&](const QImage &image) {
                                 ++passes;
                                 EXPECT_EQ(image.size(), QSize(600, 80)) << "the sample";
                                 return answer(image);
                             }));

    EXPECT_FALSE(OCRWarmup::start({QStringLiteral("--dump")}, defaults, 0));
    ASSERT_TRUE(OCRWarmup::start({}, defaults, 0));
    QElapsedTimer waited;
    waited.start();
    while (!defaults.string(OCRWarmup::defaultsKey) && waited.elapsed() < 60'000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(defaults.string(OCRWarmup::defaultsKey), OCRWarmup::stamp());
    // The project's version is both the short version and the build number.
    EXPECT_EQ(OCRWarmup::stamp(), QStringLiteral(LW_PROJECT_VERSION " (" LW_PROJECT_VERSION ") on ") + QSysInfo::prettyProductName());
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(OCRWarmup::start({}, defaults, 0)) << "warm for this stamp";
}

TEST_F(OCRWarmupTest, RunsThroughTheChildWithoutCountingLosses)
{
    const struct {
        const char *script;
        bool ran;
    } cases[] = {{"empty", true}, {"lines", true}, {"failed", false}, {"unavailable", false}, {"wrong-tag", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        PageOCR::resetForTesting(nullptr);
        auto helper = std::make_shared<OCRHelper>(QStringLiteral(LW_OCR_TEST_CHILD), QStringList{QLatin1String(c.script)}, PageOCR::watch());
        PageOCR::replaceHelper(helper);
        EXPECT_EQ(OCRWarmup::run(), c.ran);
        EXPECT_EQ(OCRWarmup::run(), c.ran);
        EXPECT_EQ(PageOCR::answered(), c.ran);
        EXPECT_FALSE(PageOCR::watch()->stalled()) << "warm-up losses never stall recognition";
        EXPECT_EQ(PageOCR::lost(), 0);
        EXPECT_EQ(OCRWarmup::busyFor(), std::nullopt) << "the warm-up is not a page";
    }
}

TEST_F(OCRWarmupTest, ARunInThisProcessAnswersWhenTheRecognizerDoes)
{
    PageOCR::resetForTesting(nullptr, following(answer));
    EXPECT_TRUE(OCRWarmup::run());
    EXPECT_TRUE(PageOCR::answered());
    PageOCR::resetForTesting(nullptr, following([](const QImage &) { return Ocr::Recognition{Ocr::Recognition::Status::unavailable, {}}; }));
    EXPECT_FALSE(OCRWarmup::run());
    EXPECT_FALSE(PageOCR::answered());
}

TEST_F(OCRWarmupTest, PreparingNowWhileAPageRecognisesOnAColdMachine)
{
    std::mutex lock;
    std::condition_variable signal;
    bool entered = false;
    bool released = false;
    PageOCR::resetForTesting(nullptr, following([&](const QImage &image) {
                                 std::unique_lock guard(lock);
                                 entered = true;
                                 signal.notify_all();
                                 signal.wait(guard, [&] { return released; });
                                 return answer(image);
                             }));
    EXPECT_TRUE(OCRWarmup::cold(defaults));
    EXPECT_FALSE(OCRWarmup::preparingNow(0, defaults)) << "nothing is recognising";

    QImage page(10, 10, QImage::Format_RGB32);
    std::thread pass([&] { PageOCR::read(page, 10, 10); });
    {
        std::unique_lock guard(lock);
        signal.wait(guard, [&] { return entered; });
    }
    EXPECT_TRUE(OCRWarmup::preparingNow(0, defaults));
    EXPECT_FALSE(OCRWarmup::preparingNow(3600, defaults)) << "not busy for that long yet";
    defaults.set(OCRWarmup::defaultsKey, OCRWarmup::stamp());
    EXPECT_FALSE(OCRWarmup::preparingNow(0, defaults)) << "warmed up for this stamp before";
    defaults.set(OCRWarmup::defaultsKey, QStringLiteral("an older build"));
    EXPECT_TRUE(OCRWarmup::preparingNow(0, defaults));
    PageOCR::watch()->setStalled();
    EXPECT_FALSE(OCRWarmup::preparingNow(0, defaults)) << "a stalled recognizer is not being prepared";
    {
        std::lock_guard guard(lock);
        released = true;
        signal.notify_all();
    }
    pass.join();
    EXPECT_FALSE(OCRWarmup::cold(defaults)) << "a page answered: warm for the rest of the process";
}

TEST_F(OCRWarmupTest, TheStuckChildOfTheStallCheckStallsRecognitionOnTheSecondCountedPass)
{
    PageOCR::resetForTesting(nullptr);
    OCRHelperProcess::useStuckHelperForCheck(0.5);
    QImage page(10, 10, QImage::Format_RGB32);
    page.fill(Qt::white);
    EXPECT_TRUE(PageOCR::read(page, 10, 10).isEmpty());
    EXPECT_TRUE(PageOCR::watch()->stalled());
    EXPECT_EQ(PageOCR::lost(), 1);
    EXPECT_EQ(OCRHelperProcess::started(), 2);
    EXPECT_TRUE(PageOCR::read(page, 10, 10).isEmpty());
    EXPECT_EQ(PageOCR::lost(), 2);
    EXPECT_EQ(OCRHelperProcess::started(), 2) << "nothing is started once stalled";
}

} // namespace
