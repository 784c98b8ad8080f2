#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PDFBytes;
using TestPdf::parse;

namespace {

Value num(const char *t) { return Value::number(QString::fromLatin1(t)); }
Value name(const char *t) { return Value::name(QString::fromLatin1(t)); }

TEST(PDFBytesDict, DuplicateKeysKeptAndEditedFirstFirst)
{
    Dict dict = *parse("<< /A 1 /B 2 /A 3 >>").dict();
    ASSERT_EQ(dict.pairs.size(), 3);
    EXPECT_EQ(dict.get("A"), num("1"));

    dict.set("A", std::nullopt); // removes only the first /A
    EXPECT_EQ(bytes(Value::dictionary(dict)), "<</B 2 /A 3 >>");
    EXPECT_EQ(dict.get("A"), num("3"));

    dict.set("A", num("9")); // replaces the remaining /A where it stands
    EXPECT_EQ(bytes(Value::dictionary(dict)), "<</B 2 /A 9 >>");

    dict.set("C", name("X")); // a new key goes last
    dict.set("Z", std::nullopt); // removing an absent key does nothing
    EXPECT_EQ(bytes(Value::dictionary(dict)), "<</B 2 /A 9 /C /X >>");
}

TEST(PDFBytesDict, KeysCompareByCanonicalEquivalence)
{
    const Dict dict({{QStringLiteral("caf\u00e9"), num("1")}});
    EXPECT_EQ(dict.get(QStringLiteral("cafe\u0301")), num("1"));
    EXPECT_FALSE(dict.get(QStringLiteral("Caf\u00e9")));
    // The Kelvin sign decomposes to a plain K: an ASCII key can match a non-ASCII one.
    EXPECT_EQ(Dict({{QStringLiteral("K"), num("2")}}).get(QStringLiteral("\u212a")), num("2"));
    EXPECT_FALSE(Dict({{QStringLiteral("K"), num("2")}}).get(QStringLiteral("k")));
}

TEST(PDFBytesValue, EqualityIsExactAndStructural)
{
    struct Case { const char *a; const char *b; bool equal; };
    const Case cases[] = {
        {"1", "1", true},
        {"1", "1.0", false},
        {"1", "+1", false},
        {"/A#20B", "/A#20B", true},
        {"/A#20B", "/A B", false},
        {"(a)", "(a)", true},
        {"(a)", "<61>", false},
        {"<61 62>", "<6162>", false},
        {"[1 2]", "[1 2]", true},
        {"[1 2]", "[2 1]", false},
        {"<< /A 1 /B 2 >>", "<< /A 1 /B 2 >>", true},
        {"<< /A 1 /B 2 >>", "<< /B 2 /A 1 >>", false},
        {"<< /A 1 >>", "<< /A 1 /A 1 >>", false},
        {"3 0 R", "3 0 R", true},
        {"3 0 R", "3 1 R", false},
        {"null", "null", true},
        {"null", "false", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse(c.a) == parse(c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(PDFBytesValue, IntAccessor)
{
    struct Case { const char *token; std::optional<qint64> expected; };
    const Case cases[] = {
        {"0", 0}, {"42", 42}, {"+42", 42}, {"-42", -42}, {"007", 7},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"1.0", std::nullopt}, {"1e3", std::nullopt},
        {"+", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt}, {"+-1", std::nullopt},
        {"--1", std::nullopt}, {"1-", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(num(c.token).intValue(), c.expected) << c.token;
    EXPECT_FALSE(name("1").intValue());
}

TEST(PDFBytesValue, DoubleAccessorUsesTheCLocaleWholeToken)
{
    struct Case { const char *token; std::optional<double> expected; };
    const Case cases[] = {
        {"1.5", 1.5}, {".5", 0.5}, {"-.5", -0.5}, {"+3", 3}, {"1e3", 1000}, {"0x10", 16},
        {"1.", 1}, {"1.2.3", std::nullopt}, {"--1", std::nullopt}, {"1,5", std::nullopt},
        {"", std::nullopt}, {".", std::nullopt},
    };
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // a decimal comma must change nothing
    for (const Case &c : cases)
        EXPECT_EQ(num(c.token).doubleValue(), c.expected) << c.token;
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_TRUE(std::isinf(*num("Infinity").doubleValue()));
    EXPECT_TRUE(std::isnan(*num("NaN").doubleValue()));
}

TEST(PDFBytesValue, AccessorsAnswerNoneForOtherKinds)
{
    const Value n = num("1");
    EXPECT_FALSE(n.nameValue());
    EXPECT_FALSE(n.dict());
    EXPECT_FALSE(n.array());
    EXPECT_FALSE(n.ref());
    EXPECT_FALSE(name("A").doubleValue());
    EXPECT_EQ(parse("[1 2 R]").array()->size(), 1);
    EXPECT_EQ(parse("7 0 R").ref(), (Ref{7, 0}));
}

TEST(PDFBytesWrite, FixedLayout)
{
    struct Case { Value value; const char *bytes; };
    const Case cases[] = {
        {Value::boolean(true), "true"},
        {Value::boolean(false), "false"},
        {num("+.50"), "+.50"},
        {name("A#20B"), "/A#20B"},
        {name(""), "/"},
        {Value::string("(a\\)(b))"), "(a\\)(b))"},
        {Value::hex(" 6 1 "), "< 6 1 >"},
        {Value::list({}), "[]"},
        {Value::list({num("1"), Value::reference(2, 0), Value::null()}), "[1 2 0 R null]"},
        {Value::dictionary({}), "<<>>"},
        {Value::dictionary(Dict({{"Type", name("Page")}, {"Kids", Value::list({})}})), "<</Type /Page /Kids [] >>"},
        {Value::dictionary(Dict({{"A", Value::dictionary({})}})), "<</A <<>> >>"},
        {Value::reference(12, 3), "12 3 R"},
        {Value::null(), "null"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bytes(c.value), QByteArray(c.bytes));
}

TEST(PDFBytesWrite, AppendsToWhatIsThere)
{
    QByteArray out = "x";
    write(num("1"), out);
    EXPECT_EQ(out, "x1");
}

TEST(PDFBytesWrite, ReadWriteReadKeepsEveryToken)
{
    const char *inputs[] = {
        "<< /Type/Page/Parent 3 0 R/MediaBox[0 0 612.0 +792]/Rotate -90/Contents[4 0 R 5 0 R]>>",
        "[(nested (paren\\) s)) <FE FF 00 41> /N#61me 1 2 3 R .5 -0 true false null]",
        "<< /A << /B << /C [ [ [ ] ] ] >> >> /A 2 >>",
        "[1 0 2 0 R]", // only the last two integers before R make the reference
    };
    for (const char *input : inputs) {
        const Value first = parse(input);
        const QByteArray written = bytes(first);
        const Value second = parse(written);
        EXPECT_EQ(first, second) << input;
        EXPECT_EQ(bytes(second), written) << input;
    }
}

TEST(PDFBytesWrite, InvalidUtf8InANameComesBackReplaced)
{
    const Value value = parse("/A\xff" "B");
    EXPECT_EQ(value.nameValue(), QStringLiteral("A\uFFFDB"));
    EXPECT_EQ(bytes(value), "/A\xEF\xBF\xBD" "B");
}

} // namespace
