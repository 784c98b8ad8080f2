#include <Foundation/Defaults.h>
#include <TavixViewer/OverviewMove.h>

#include <QTemporaryDir>

#include <climits>

#include <gtest/gtest.h>

using M = OverviewMove;

TEST(OverviewMove, PagesEachMoveLeadsTo)
{
    struct Case {
        OverviewMove move;
        int from, count, columns, expected;
        const char *what;
    };
    const Case cases[] = {
        {M::down, 7, 10, 4, 10, "row 2 into the short row 3: the last page"},
        {M::down, 9, 10, 4, 9, "in the last row: stays"},
        {M::down, 2, 10, 4, 6, "a whole row down"},
        {M::down, 6, 10, 4, 10, "the last page is right below"},
        {M::down, 4, 8, 4, 8, "full rows"},
        {M::up, 3, 10, 4, 3, "top row stays"},
        {M::up, 9, 10, 4, 5, "a row up"},
        {M::up, 5, 10, 4, 1, "onto the first page"},
        {M::left, 1, 10, 4, 1, "first page stays"},
        {M::left, 6, 10, 4, 5, "one back"},
        {M::right, 10, 10, 4, 10, "last page stays"},
        {M::right, 6, 10, 4, 7, "one on"},
        {M::first, 7, 10, 4, 1, "first"},
        {M::last, 2, 10, 4, 10, "last"},
        {M::right, 0, 10, 4, 2, "page 0 is page 1"},
        {M::left, 99, 10, 4, 9, "page 99 of 10 is page 10"},
        {M::up, -5, 10, 4, 1, "below 1 is page 1"},
        {M::down, 99, 10, 4, 10, "past the end is the last page"},
        {M::down, 3, 10, 0, 4, "0 columns: one page down"},
        {M::up, 3, 10, -2, 2, "negative columns: one page up"},
        {M::down, 3, 10, 1, 4, "one column"},
        {M::down, 3, 10, INT_MAX, 3, "more columns than pages: one row, down stays"},
        {M::down, 10, 10, INT_MAX, 10, "no overflow past the last page"},
        {M::up, 1, 1, 4, 1, "one page"},
        {M::down, 1, 1, 4, 1, "one page"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.move.page(c.from, c.count, c.columns), c.expected) << c.what;
    for (OverviewMove move : OverviewMove::allCases())
        EXPECT_EQ(move.page(5, 0, 3), 1) << "no pages: " << move.rawValue().toStdString();
}

TEST(OverviewMove, CasesAndColumns)
{
    QStringList raw;
    for (OverviewMove move : OverviewMove::allCases())
        raw << move.rawValue();
    EXPECT_EQ(raw, (QStringList{"left", "right", "up", "down", "first", "last"}));
    EXPECT_EQ(OverviewMove::fromRawValue(QStringLiteral("down")), M::down);
    EXPECT_EQ(OverviewMove::fromRawValue(QStringLiteral("Down")), std::nullopt);

    struct Case {
        double width, minimum, spacing;
        int expected;
    };
    const Case cases[] = {
        {500, 188, 20, 2}, {100, 188, 20, 1}, {600, 0, 0, 1}, {604, 188, 20, 3}, {603, 188, 20, 2},
        {500, -20, 10, 1}, {-500, 188, 20, 1}, {1e300, 1, 0, INT_MAX},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OverviewMove::columns(c.width, c.minimum, c.spacing), c.expected) << c.width << " " << c.minimum;
}

TEST(OverviewSize, SizesAndWhatIsStored)
{
    struct Size {
        OverviewSize size;
        int raw;
        const char *name;
        int width, maxHeight;
    };
    const Size sizes[] = {
        {OverviewSize::small, 0, "Small", 128, 218},
        {OverviewSize::medium, 1, "Medium", 176, 300},
        {OverviewSize::large, 2, "Large", 256, 436},
    };
    QList<OverviewSize> order;
    for (const Size &s : sizes) {
        order << s.size;
        EXPECT_EQ(s.size.rawValue(), s.raw);
        EXPECT_EQ(s.size.name(), QLatin1String(s.name));
        EXPECT_EQ(s.size.width(), s.width);
        EXPECT_EQ(s.size.maxHeight(), s.maxHeight);
        EXPECT_EQ(OverviewSize::fromRawValue(s.raw), s.size);
    }
    EXPECT_EQ(OverviewSize::allCases(), order);
    EXPECT_EQ(OverviewSize::fromRawValue(3), std::nullopt);
    EXPECT_EQ(OverviewSize::fromRawValue(-1), std::nullopt);
    EXPECT_STREQ(OverviewSize::key, "viewer.overviewSize");

    struct Stored {
        QJsonValue value; // Undefined: nothing stored
        OverviewSize expected;
    };
    const Stored stored[] = {
        {QJsonValue::Undefined, OverviewSize::medium},
        {2, OverviewSize::large},
        {7, OverviewSize::medium},
        {0, OverviewSize::small},
        {1, OverviewSize::medium},
        {-1, OverviewSize::medium},
        {2.7, OverviewSize::large},
        {0.5, OverviewSize::small},
        {"large", OverviewSize::small},
        {"2", OverviewSize::small},
        {true, OverviewSize::small},
    };
    for (const Stored &s : stored) {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        if (!s.value.isUndefined())
            defaults.set(QLatin1String(OverviewSize::key), s.value);
        EXPECT_EQ(OverviewSize::stored(defaults), s.expected) << s.value.toVariant().toString().toStdString();
    }
}
