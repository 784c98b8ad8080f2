#include "Checks/RedactCheck.h"

#include "App/LaunchOptions.h"
#include "Commands/RedactTools.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using RedactCheck::Item;

struct Read {
    QString item;
    Item kind;
    std::optional<RedactCheck::Area> area;
};

// The items of a "--redact-words" value, each as the check reads it.
QList<Read> readWords(const QString &value)
{
    QList<Read> items;
    for (const QString &item : LaunchArguments::parse({"--redact-words", value}).redactWords)
        items.append({item, RedactCheck::kind(item),
                      RedactCheck::kind(item) == Item::area ? RedactCheck::area(item.mid(6)) : std::nullopt});
    return items;
}

} // namespace

TEST(RedactCheckWords, ItemsAndAreaSpecsAreReadAsTheWordsListSaysWhateverTheLocale)
{
    // A German locale writes "1,9": the numbers must still be read with a point.
    const QLocale was;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const RedactCheck::Area dragged{0, 100, 200, 150, 80};
    struct Case {
        QString value;
        QList<Read> items;
    };
    const QList<Case> cases = {
        {"a,,b", {{"a", Item::word, {}}, {"b", Item::word, {}}}},
        {" a", {{" a", Item::word, {}}}},
        {"@page,@PAGE, @page", {{"@page", Item::page, {}}, {"@PAGE", Item::word, {}}, {" @page", Item::word, {}}}},
        {"@drag:0/100/200/150/80", {{"@drag:0/100/200/150/80", Item::area, dragged}}},
        {"@drag:0//100/200/150/80", {{"@drag:0//100/200/150/80", Item::area, dragged}}},
        {"@drag:0/a/100/200/150/80", {{"@drag:0/a/100/200/150/80", Item::area, dragged}}},
        {"@drag:0/ 1/100/200/150/80", {{"@drag:0/ 1/100/200/150/80", Item::area, dragged}}},
        {"@drag:0/100/200", {{"@drag:0/100/200", Item::area, std::nullopt}}},
        {"@drag:0/100/200/150/80/7", {{"@drag:0/100/200/150/80/7", Item::area, std::nullopt}}},
        {"@drag:", {{"@drag:", Item::area, std::nullopt}}},
        {"@drag:1.9/1e2/-2.5/-150/80", {{"@drag:1.9/1e2/-2.5/-150/80", Item::area, RedactCheck::Area{1, 100, -2.5, -150, 80}}}},
        {"@drag:-1.9/0/0/1/1", {{"@drag:-1.9/0/0/1/1", Item::area, RedactCheck::Area{-1, 0, 0, 1, 1}}}},
        {"@drag:nan/100/200/150/80", {{"@drag:nan/100/200/150/80", Item::area, std::nullopt}}},
        {"@drag:inf/100/200/150/80", {{"@drag:inf/100/200/150/80", Item::area, std::nullopt}}},
        {"@drag:1e300/100/200/150/80", {{"@drag:1e300/100/200/150/80", Item::area, std::nullopt}}},
        {"@drag:9223372036854775808/0/0/1/1", {{"@drag:9223372036854775808/0/0/1/1", Item::area, std::nullopt}}},
        {"@drag:-9223372036854775808/0/0/1/1",
         {{"@drag:-9223372036854775808/0/0/1/1", Item::area, RedactCheck::Area{std::numeric_limits<long long>::min(), 0, 0, 1, 1}}}},
        {"Confidential,@drag:1/100/450/150/80",
         {{"Confidential", Item::word, {}}, {"@drag:1/100/450/150/80", Item::area, RedactCheck::Area{1, 100, 450, 150, 80}}}},
    };
    for (const Case &c : cases) {
        const QList<Read> items = readWords(c.value);
        ASSERT_EQ(items.size(), c.items.size()) << c.value.toStdString();
        for (qsizetype i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].item, c.items[i].item) << c.value.toStdString();
            EXPECT_EQ(items[i].kind, c.items[i].kind) << c.value.toStdString();
            EXPECT_EQ(items[i].area, c.items[i].area) << c.value.toStdString();
        }
    }
    QLocale::setDefault(was);
}

TEST(RedactCheckWords, RectanglesAreNearWithinAPointEachWayOnceStandardised)
{
    const QRectF mark(100, 200, 150, 80);
    struct Case {
        std::optional<QRectF> a, b;
        bool near;
    };
    const QList<Case> cases = {
        {mark, mark, true},
        {mark, QRectF(100.9, 199.1, 150.9, 79.1), true},
        {mark, QRectF(101, 200, 150, 80), false},
        {mark, QRectF(100, 200, 150, 81), false},
        // A drag to the left and down spans the same rectangle.
        {mark, QRectF(250, 280, -150, -80), true},
        {QRectF(250, 280, -150, -80), QRectF(250, 280, -150, -80), true},
        {mark, std::nullopt, false},
        {std::nullopt, std::nullopt, false},
        {QRectF(), QRectF(), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RedactCheck::near(c.a, c.b), c.near);
        EXPECT_EQ(RedactCheck::near(c.b, c.a), c.near);
    }
}

TEST(RedactCheckWords, AnOutcomeIsSaidOnOneLine)
{
    struct Case {
        RedactOutcome outcome;
        QString line;
    };
    const QList<Case> cases = {
        {RedactOutcome::saved(std::nullopt), "copy saved clean"},
        {RedactOutcome::saved(QStringLiteral("“Ada” is still readable on page 2.\n\nPage 3 could not be read back.")),
         "copy saved “Ada” is still readable on page 2.  Page 3 could not be read back."},
        {RedactOutcome::saved(QString()), "copy saved "},
        {RedactOutcome::refused(QStringLiteral("Nothing is marked for redaction.")), "copy refused Nothing is marked for redaction."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RedactCheck::say(QStringLiteral("copy"), c.outcome), c.line);
}
