/*
 * Pins down how PDF values become text, so that two spellings of one value compare as equal.
 * text() takes a parsed value and handles names, strings and arrays, literal() resolves the
 * escapes of a string in parentheses, and decode() picks the encoding from the leading bytes.
 */
#include "TestSupport.h"

#include <TavixPDF/FormRepairText.h>

#include <gtest/gtest.h>

using TestPdf::parse;
using namespace Qt::StringLiterals;

namespace {

// Array items are flattened and joined with U+001F, and items without text are skipped. Values
// such as numbers or references give nullopt, which differs from an empty string.
TEST(FormRepairText, TextOfValues)
{
    struct Case { QByteArray value; std::optional<QString> text; };
    const QList<Case> cases = {
        {"/A#20B", u"A B"_s},
        {"/A#2", u"A#2"_s},
        {"/A#", u"A#"_s},
        {"/A#zz", u"A#zz"_s},
        {"/#C3#A9", u"\u00e9"_s},   // escapes make UTF-8 bytes
        {"/#FF", u"\uFFFD"_s},
        {"(\\(x\\)\\101)", u"(x)A"_s},
        {"(a\\\nb)", u"ab"_s},
        {"(a\\\r\nb)", u"ab"_s},
        {"(a\\\rb)", u"ab"_s},
        {"(\\b\\f\\n\\r\\t)", u"\b\f\n\r\t"_s},
        {"(\\0613)", u"13"_s},       // at most three octal digits
        {"(\\7x)", u"\u0007x"_s},
        {"(\\777)", u"\u00ff"_s},    // low eight bits
        {"(\\\\\\q)", u"\\q"_s},
        {"(caf\\351)", u"caf\u00e9"_s},
        {"()", u""_s},
        {"(\xEF\xBB\xBF\xC3\xA9)", u"\u00e9"_s},
        {"(\xEF\xBB\xBF)", u""_s},
        {"(\xEF\xBB)", u"\u00ef\u00bb"_s}, // too short for the marker: Latin-1
        {"<FEFF0041>", u"A"_s},
        {"<FE FF 00 41>", u"A"_s},
        {"<414>", u"A@"_s},
        {"<41 x 42>", u"AB"_s},
        {"<FEFFD83DDE00>", u"\U0001F600"_s},
        {"<FEFF0041D800>", u""_s},     // a lone surrogate does not decode
        {"<FEFF004100>", u""_s},       // an odd byte does not decode
        {"<FEFF>", u""_s},
        {"[/A /B]", u"A\u001fB"_s},
        {"[/A 1 (B) [/C]]", u"A\u001fB\u001fC"_s},
        {"[]", u""_s},
        {"12", std::nullopt},
        {"3 0 R", std::nullopt},
        {"null", std::nullopt},
        {"<< /A 1 >>", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormRepair::text(parse(c.value)), c.text) << c.value.toStdString();
    EXPECT_EQ(FormRepair::text(std::nullopt), std::nullopt);
}

TEST(FormRepairText, LiteralEdges)
{
    EXPECT_EQ(FormRepair::literal("("), QByteArray());
    EXPECT_EQ(FormRepair::literal("()"), QByteArray());
    EXPECT_EQ(FormRepair::literal("(a\\)"), "a\\");   // a backslash as the last inner byte stays
    // An octal escape ends at the first character that is no octal digit: \1 gives 0x01 and \12
    // gives 0x0A.
    EXPECT_EQ(FormRepair::literal("(\\1\\12x)"), QByteArray("\x01\x0ax"));
}

TEST(FormRepairText, DecodeByMarker)
{
    // The _ba suffix keeps the length; a plain C string would end at the zero byte.
    EXPECT_EQ(FormRepair::decode("\xFE\xFF\x00\xE9"_ba), u"\u00e9"_s);
    EXPECT_EQ(FormRepair::decode("\xE9"), u"\u00e9"_s);
    EXPECT_EQ(FormRepair::decode("\xFF\xFE\x41\x00"_ba), u"\u00ff\u00fe\u0041\u0000"_s); // little-endian: no marker
    // Once the UTF-8 marker is found, a bad byte is replaced; there is no return to Latin-1.
    EXPECT_EQ(FormRepair::decode("\xEF\xBB\xBF\xFF"), u"\uFFFD"_s);
}

} // namespace
