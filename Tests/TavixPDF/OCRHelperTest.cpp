// The client of the recognition child: the exchange, the kills, the limits and the stalled rule,
// against a stand-in child that answers as each test scripts it, and against the real child.

#include <TavixPDF/OCRHelper.h>
#include <TavixPDF/PageOCR.h>

#include <Pdf/PdfDocument.h>

#include <QFileInfo>

#include <QImage>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using Kind = OCRHelper::Outcome::Kind;
using Seconds = std::chrono::duration<double>;

std::shared_ptr<OCRHelper> scripted(const char *script, const std::shared_ptr<PageOCRWatch> &watch)
{
    return std::make_shared<OCRHelper>(QStringLiteral(LW_OCR_TEST_CHILD), QStringList{QLatin1String(script)}, watch);
}

QImage picture(int width = 6, int height = 4)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    return image;
}

bool alive(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}

TEST(OCRHelper, ReadsTheLinesOfAnAnswerAndKeepsTheChild)
{
    auto watch = std::make_shared<PageOCRWatch>();
    auto helper = scripted("lines", watch);
    const OCRHelper::Outcome first = helper->read(picture(), 10, 5, true);
    ASSERT_EQ(first.kind, Kind::lines);
    ASSERT_EQ(first.lines.size(), 2);
    EXPECT_EQ(first.lines[0], (OCRHelper::Line{QStringLiteral("6x4 10 20 30"), {0.25, 0.5, 0.5, 0.125}, {0.25, 0.5}, {0.75, 0.625}}));
    EXPECT_EQ(first.lines[1].text, QStringLiteral("Zweite Zeile \u00e9"));

    const pid_t pid = helper->lastPid();
    EXPECT_EQ(helper->read(picture(3, 2), 10, 5, true).lines.value(0).text, QStringLiteral("3x2 10 20 30"));
    EXPECT_EQ(helper->started(), 1);
    EXPECT_EQ(helper->lastPid(), pid);
}

TEST(OCRHelper, AnAnswerWithoutLinesKeepsTheChild)
{
    const struct {
        const char *script;
        OCRHelper::Outcome outcome;
    } cases[] = {
        {"empty", {Kind::lines, {}}},
        {"failed", {Kind::failed, {}}},
        {"unavailable", {Kind::unavailable, {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        auto helper = scripted(c.script, std::make_shared<PageOCRWatch>());
        EXPECT_EQ(helper->read(picture(), 10, 5, true), c.outcome);
        const pid_t pid = helper->lastPid();
        EXPECT_EQ(helper->read(picture(), 10, 5, true), c.outcome);
        EXPECT_EQ(helper->started(), 1);
        EXPECT_EQ(helper->lastPid(), pid);
        EXPECT_TRUE(alive(pid));
    }
}

TEST(OCRHelper, AMalformedReplyIsALossAndTheChildIsKilled)
{
    for (const char *script : {"wrong-tag", "too-many", "too-long", "not-utf8", "short"}) {
        SCOPED_TRACE(script);
        auto watch = std::make_shared<PageOCRWatch>();
        auto helper = scripted(script, watch);
        EXPECT_EQ(helper->read(picture(), 10, 5, true).kind, Kind::lost);
        const pid_t first = helper->lastPid();
        EXPECT_FALSE(alive(first)) << "killed and reaped";
        EXPECT_FALSE(watch->stalled()) << "one loss does not stall";

        EXPECT_EQ(helper->read(picture(), 10, 5, true).kind, Kind::lost);
        EXPECT_EQ(helper->started(), 2) << "each pass after a kill starts a new child";
        EXPECT_NE(helper->lastPid(), first);
        EXPECT_TRUE(watch->stalled()) << "two counted losses in a row stall recognition";
    }
}

TEST(OCRHelper, AnUnusablePictureFailsWithoutStartingAChild)
{
    auto helper = scripted("lines", std::make_shared<PageOCRWatch>());
    EXPECT_EQ(helper->read(QImage(), 10, 5, true).kind, Kind::failed);
    EXPECT_EQ(helper->read(QImage(8000, 5001, QImage::Format_Mono), 10, 5, true).kind, Kind::failed);
    EXPECT_EQ(helper->started(), 0);
}

TEST(OCRHelper, AProgramThatCannotStartIsACountedLoss)
{
    auto watch = std::make_shared<PageOCRWatch>();
    OCRHelper helper(QStringLiteral("/nonexistent/lorewick"), {}, watch);
    EXPECT_EQ(helper.read(picture(), 10, 5, true).kind, Kind::lost);
    EXPECT_EQ(helper.read(picture(), 10, 5, true).kind, Kind::lost);
    EXPECT_TRUE(watch->stalled());
}

TEST(OCRHelper, ABusyChildIsKilledAtTheTimeLimitAndAnIdleOneAtTheIdleLimit)
{
    const struct {
        const char *script;
        double limit;
        double idle;
        bool stallsOnSecond;
    } cases[] = {
        // Busy: the idle limit never fires, the time limit does, and a second such loss stalls.
        // The idle limit is wide, so that a loaded machine that starves the child does not fire it.
        {"busy", 5, 2.5, true},
        // Idle: killed long before the time limit; idle kills never stall.
        {"idle", 30, 0.3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        auto watch = std::make_shared<PageOCRWatch>();
        auto helper = scripted(c.script, watch);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(helper->read(picture(), c.limit, c.idle, true).kind, Kind::lost);
        const double took = Seconds(std::chrono::steady_clock::now() - start).count();
        if (c.stallsOnSecond)
            EXPECT_GE(took, c.limit);
        else
            EXPECT_LT(took, c.limit / 2);
        EXPECT_FALSE(alive(helper->lastPid()));
        EXPECT_EQ(helper->read(picture(), c.limit, c.idle, true).kind, Kind::lost);
        EXPECT_EQ(watch->stalled(), c.stallsOnSecond);
    }
}

TEST(OCRHelper, StallsAfterTwoCountedLossesUnlessTheSecondIsAnIdleKill)
{
    auto watch = std::make_shared<PageOCRWatch>();
    auto helper = scripted("idle", watch);
    // Passes that do not count neither stall nor take part in the count.
    EXPECT_EQ(helper->read(picture(), 0.3, std::nullopt, false).kind, Kind::lost);
    EXPECT_EQ(helper->read(picture(), 0.3, std::nullopt, false).kind, Kind::lost);
    EXPECT_FALSE(watch->stalled());

    EXPECT_EQ(helper->read(picture(), 0.3, std::nullopt, true).kind, Kind::lost); // time limit, 1 in a row
    EXPECT_FALSE(watch->stalled());
    EXPECT_EQ(helper->read(picture(), 30, 0.2, true).kind, Kind::lost); // idle kill, 2 in a row
    EXPECT_FALSE(watch->stalled());
    EXPECT_EQ(helper->read(picture(), 0.3, std::nullopt, false).kind, Kind::lost); // not counted
    EXPECT_FALSE(watch->stalled());
    EXPECT_EQ(helper->read(picture(), 0.3, std::nullopt, true).kind, Kind::lost); // time limit, 3 in a row
    EXPECT_TRUE(watch->stalled());
    EXPECT_EQ(helper->started(), 6);
}

TEST(OCRHelper, AnAnswerBetweenLossesStartsTheCountAgain)
{
    auto watch = std::make_shared<PageOCRWatch>();
    auto good = scripted("failed", watch);
    OCRHelper broken(QStringLiteral("/nonexistent/lorewick"), {}, watch);
    // Both clients share the watch but each counts its own losses in a row.
    EXPECT_EQ(broken.read(picture(), 10, 5, true).kind, Kind::lost);
    EXPECT_EQ(good->read(picture(), 10, 5, true).kind, Kind::failed);
    EXPECT_FALSE(watch->stalled());

    auto flaky = scripted("short", watch);
    EXPECT_EQ(flaky->read(picture(), 10, 5, true).kind, Kind::lost);
    EXPECT_FALSE(watch->stalled());
}

TEST(OCRHelper, TheRealChildRecognisesAPicture)
{
    auto helper = std::make_shared<OCRHelper>(QStringLiteral(LW_LOREWICK), QStringList{QStringLiteral("--ocr-helper")},
                                              std::make_shared<PageOCRWatch>());
    const QImage scan = PageOCR::render(PdfDocument::open(QStringLiteral(LW_FIXTURES "/scan.pdf")).page(0));
    ASSERT_FALSE(scan.isNull());
    const OCRHelper::Outcome outcome = helper->read(scan, 120, 60, true);
    ASSERT_EQ(outcome.kind, Kind::lines);
    QStringList texts;
    for (const OCRHelper::Line &line : outcome.lines)
        texts.append(line.text);
    const QString all = texts.join(u'\n');
    for (const char *words : {"Harbour Log", "keeps a log of every tide", "read every fifteen minutes"})
        EXPECT_TRUE(all.contains(QLatin1String(words))) << all.toStdString();
    ASSERT_EQ(outcome.lines.size(), 5);
    // The title is the top line, in the picture's upper part (y counts up from the bottom).
    EXPECT_EQ(outcome.lines[0].text, QStringLiteral("Harbour Log"));
    EXPECT_GT(outcome.lines[0].box.y, 0.7);

    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(helper->read(blank, 120, 60, true), (OCRHelper::Outcome{Kind::lines, {}}));
    EXPECT_EQ(helper->started(), 1);
}

TEST(OCRHelper, EveryProgramOfTheBuildFindsItsApplication)
{
    const std::optional<QString> found = OCRHelper::locate();
    ASSERT_TRUE(found) << "a test program finds the child too";
    EXPECT_EQ(QFileInfo(*found).canonicalFilePath(), QFileInfo(QStringLiteral(LW_LOREWICK)).canonicalFilePath());
}

} // namespace
