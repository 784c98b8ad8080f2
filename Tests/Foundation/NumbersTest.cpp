#include <Foundation/Numbers.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

// Puts a decimal-comma locale in force for one test, as a German user's session would.
class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "de_DE.UTF-8 is not installed (tools/install-deps generates it)";
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
        ASSERT_STREQ(buffer, "1,5") << "the locale should really use a decimal comma";
    }
    void TearDown() override { std::setlocale(LC_ALL, previous.c_str()); }
    std::string previous;
};

} // namespace

TEST_F(DecimalCommaLocale, FormatsWithADecimalPoint)
{
    struct Case { QString got; const char *want; };
    const Case cases[] = {
        {Numbers::format("%.3f", 1.5), "1.500"},
        {Numbers::format("%6.1f", 3.14159), "   3.1"},
        {Numbers::format("%.2f %d", -0.005, 7), "-0.01 7"},
        {Numbers::format("%g", 1234567.0), "1.23457e+06"},
        {Numbers::format("%s=%.1f", "x", 2.25), "x=2.2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, QString::fromLatin1(c.want));
    EXPECT_EQ(Numbers::formatBytes("%.4f", 0.5), QByteArray("0.5000"));
    // Long output grows past the small buffer.
    EXPECT_EQ(Numbers::format("%300.1f", 1.0).size(), 300);
}

TEST_F(DecimalCommaLocale, ParsesOnlyTheCForm)
{
    EXPECT_EQ(Numbers::parseDouble(u"1.5"), 1.5);
    EXPECT_EQ(Numbers::parseDouble(u"-2e3"), -2000.0);
    EXPECT_EQ(Numbers::parseDouble(u"+4"), 4.0);
    EXPECT_FALSE(Numbers::parseDouble(u"1,5"));
    EXPECT_FALSE(Numbers::parseDouble(u" 1.5"));
    EXPECT_FALSE(Numbers::parseDouble(u"1.5x"));
    EXPECT_FALSE(Numbers::parseDouble(u""));
    EXPECT_FALSE(Numbers::parseDouble(u"\u0661"));
}

TEST(Numbers, Integers)
{
    EXPECT_EQ(Numbers::parseInteger(u"42"), 42);
    EXPECT_EQ(Numbers::parseInteger(u"-7"), -7);
    EXPECT_FALSE(Numbers::parseInteger(u"4.2"));
    EXPECT_FALSE(Numbers::parseInteger(u"99999999999999999999")); // overflow
    EXPECT_EQ(Numbers::parseInteger(u"+7"), 7);
    EXPECT_FALSE(Numbers::parseInteger(u"+-7"));
    EXPECT_FALSE(Numbers::parseInteger(u"+"));
    EXPECT_FALSE(Numbers::parseDouble(u"+-1.5"));
}
