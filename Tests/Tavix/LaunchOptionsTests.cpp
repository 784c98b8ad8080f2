#include "App/LaunchOptions.h"

#include <QDir>

#include <climits>

#include <gtest/gtest.h>

using namespace LaunchArguments;

TEST(LaunchOptions, PdfPathsSkipTheValuesOfTheValueSwitchesOnly)
{
    struct Case {
        QStringList arguments;
        QStringList paths;
    };
    const QList<Case> cases = {
        {{"a.pdf", "--dump"}, {"a.pdf"}},
        {{"--dump", "a.pdf"}, {"a.pdf"}},
        {{"B.PDF", "notes.txt", "c.Pdf"}, {"B.PDF", "c.Pdf"}},
        {{"--claude-scan", "scan.pdf", "a.pdf"}, {"a.pdf"}},
        {{"--qpdf-donor", "donor.pdf", "a.pdf"}, {"donor.pdf", "a.pdf"}},
        // A value is compared as text wherever it stands.
        {{"--report", "x.pdf", "a.pdf", "x.pdf"}, {"a.pdf"}},
        // A switch given twice takes the value after its first appearance.
        {{"--snapshot", "one.pdf", "--snapshot", "two.pdf"}, {"two.pdf"}},
        {{"--trace"}, {}},
        {{"--page", "3.pdf"}, {"3.pdf"}},
        {{"--search-index", "index.pdf", "a.pdf"}, {"a.pdf"}},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pdfPaths(c.arguments), c.paths) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(valueSwitches().size(), 18);
}

TEST(LaunchOptions, ValuesFlagsAndNumbers)
{
    EXPECT_EQ(value({"--theme", "sepia"}, "--theme"), "sepia");
    EXPECT_EQ(value({"--theme"}, "--theme"), std::nullopt);
    EXPECT_FALSE(flag({"--overview-size", "small"}, "--overview"));
    EXPECT_TRUE(flag({"a.pdf", "--overview"}, "--overview"));
    // Page numbers: the whole text, one sign, 64 bits; anything else sets no page.
    const QList<std::pair<QString, std::optional<long long>>> pages = {
        {"12", 12}, {"-3", -3}, {"+5", 5}, {"ten", std::nullopt}, {"0x10", std::nullopt}, {"", std::nullopt},
        {"1.5", std::nullopt}, {" 4", std::nullopt}, {"+-4", std::nullopt}, {"123456789012345678901234567890", std::nullopt},
        {"-9223372036854775808", LLONG_MIN}, {"9223372036854775807", LLONG_MAX}, {"9223372036854775808", std::nullopt}};
    for (const auto &[text, page] : pages)
        EXPECT_EQ(parse({"--page", text}).page, page) << text.toStdString();
    EXPECT_EQ(parse({"--page"}).page, std::nullopt);
}

TEST(LaunchOptions, ParseFillsTheRunAndOneShotValues)
{
    const LaunchOptions o = parse({"--theme", "sepia", "--layout", "twoPage", "--sidebar", "outline", "--page", "4",
                                   "--overview-size", "large", "--redact-words", ",alpha,,beta,", "--read", "--split",
                                   "--report", "out/report.txt", "--book-cache", "off", "--search-index",
                                   "idx/index.sqlite", "a.pdf"});
    EXPECT_EQ(o.theme, PageTheme(PageTheme::sepia));
    EXPECT_EQ(o.layout, PageLayout::twoPage);
    EXPECT_EQ(o.sidebar, SidebarKind::outline);
    EXPECT_EQ(o.page, 4);
    EXPECT_EQ(o.overviewSize, OverviewSize::large);
    EXPECT_EQ(o.redactWords, QStringList({"alpha", "beta"}));
    EXPECT_TRUE(o.read);
    EXPECT_TRUE(o.split);
    EXPECT_FALSE(o.focus);
    EXPECT_EQ(o.report, QDir::current().absoluteFilePath("out/report.txt"));
    EXPECT_EQ(o.bookCache, "off");
    EXPECT_EQ(o.searchIndex, QDir::current().absoluteFilePath("idx/index.sqlite"));
    EXPECT_EQ(parse({"a.pdf"}).searchIndex, std::nullopt);

    // Unknown or malformed values leave the stored settings in force.
    const LaunchOptions wrong = parse({"--theme", "Sepia", "--layout", "grid", "--sidebar", "none", "--page", "ten",
                                       "--overview-size", "huge"});
    EXPECT_EQ(wrong.theme, std::nullopt);
    EXPECT_EQ(wrong.layout, std::nullopt);
    EXPECT_EQ(wrong.sidebar, std::nullopt);
    EXPECT_EQ(wrong.page, std::nullopt);
    EXPECT_EQ(wrong.overviewSize, std::nullopt);
}

TEST(LaunchOptions, EdgeCasesOfTheWindowSwitches)
{
    // A value is the next argument even when it looks like a switch.
    const LaunchOptions themeRead = parse({"--theme", "--read", "a.pdf"});
    EXPECT_EQ(themeRead.theme, std::nullopt);
    EXPECT_TRUE(themeRead.read);
    EXPECT_EQ(parse({"--book-cache", "off"}).bookCache, "off");
    EXPECT_EQ(parse({"--book-cache", "cache"}).bookCache, "cache");
    EXPECT_EQ(parse({"a.pdf"}).bookCache, std::nullopt);
    // A size alone does not show the overview.
    const LaunchOptions size = parse({"--overview-size", "small"});
    EXPECT_EQ(size.overviewSize, OverviewSize::small);
    EXPECT_FALSE(size.overview);
    const LaunchOptions flags = parse({"--autoplay", "--focus", "--original", "--overview", "--split"});
    EXPECT_TRUE(flags.autoplay && flags.focus && flags.original && flags.overview && flags.split);
    EXPECT_FALSE(flags.read);
    EXPECT_EQ(parse({"--book-report", "r.txt", "--export-audio", "a.m4a"}).exportAudio,
              QDir::current().absoluteFilePath("a.m4a"));
    // Plain photographs are read from the whole command line, the program path included.
    EXPECT_TRUE(plainPhotos({"lorewick", "a.pdf", "--plain-photos"}));
    EXPECT_TRUE(plainPhotos({"--plain-photos"}));
    EXPECT_FALSE(plainPhotos({"lorewick", "--plain-photos=1"}));
}
