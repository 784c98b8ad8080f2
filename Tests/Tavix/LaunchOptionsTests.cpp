#include "App/LaunchOptions.h"

#include <QDir>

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
    const QList<std::pair<QString, std::optional<int>>> numbers = {
        {"12", 12}, {"-3", -3}, {"+4", 4}, {"ten", std::nullopt}, {"0x1F", std::nullopt}, {"", std::nullopt}, {"1.5", std::nullopt}};
    for (const auto &[text, number] : numbers)
        EXPECT_EQ(wholeNumber(text), number) << text.toStdString();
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
