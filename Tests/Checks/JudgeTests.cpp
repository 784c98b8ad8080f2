#include "Judge.h"

#include <gtest/gtest.h>

TEST(Judge, LinesInOrderAbsentLastAndEqualValues)
{
    const QByteArray report = "tabs 1\noverview_columns 5 laid_out 5\noverview_size 128.0\ndone\n";
    struct Case {
        const char *what;
        Judge::Expect expect;
        int wrong;
    };
    const QList<Case> cases = {
        {"all hold", {.lines = {"tabs 1", Judge::text("overview_size 128.0")}, .absent = {"split .*"}, .last = "done",
                      .same = {"overview_columns (\\d+) laid_out (\\d+)"}}, 0},
        {"order", {.lines = {Judge::text("overview_size 128.0"), "tabs 1"}}, 1},
        {"a dot is no wildcard in text", {.lines = {Judge::text("overview_size 128x0")}}, 1},
        {"whole lines only", {.lines = {"tabs"}}, 1},
        {"absent", {.absent = {"tabs \\d"}}, 1},
        {"last", {.last = "tabs 1"}, 1},
        {"values differ", {.same = {"overview_(columns) 5 laid_out (5)"}}, 1},
        {"a rule", {.rules = {[](const QStringList &lines) { return lines.size() == 4 ? std::nullopt : std::optional<QString>("4"); }}}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Judge::lines(c.expect, report).size(), c.wrong) << c.what << ": "
                                                                  << Judge::lines(c.expect, report).join("; ").toStdString();

    EXPECT_EQ(Judge::lines({}, std::nullopt), QStringList{"no report"});
    EXPECT_EQ(Judge::lines({}, QByteArray("started\ntimeout\n")).size(), 1);
    EXPECT_EQ(Judge::lines({}, QByteArray("done")).size(), 1); // no final line feed
    // A run that must write nothing.
    EXPECT_EQ(Judge::lines({.reported = false}, std::nullopt), QStringList());
    EXPECT_EQ(Judge::lines({.reported = false}, QByteArray("done\n")), QStringList{"a report was written"});
}
