/*
 * Checks the lexer that turns PDF bytes into values and content stream tokens. A Lexer is set up
 * with bytes and a start position, and each call moves the position, so most tests compare where
 * it ends up as well as what was read. value() throws a Failure that carries an offset, while
 * contentToken() just stops and sets failed. Code that reads tables and object headers depends on
 * these positions, above all on a refused token being put back.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace PDFBytes;
using TestPdf::parse;
using TestPdf::parseFailure;

namespace {

TEST(PDFBytesLexer, ValuesAndWherePositionEnds)
{
    struct Case { const char *input; Value::Kind kind; const char *written; qsizetype position; };
    // Numbers are kept as text and hardly checked, so "1.2.3", "--1" and "inf" pass and are
    // written back as they stood. Names keep their #20 escapes, and a repeated key stays in its
    // dictionary. For a reference the lexer looks ahead for an integer, another integer and a lone
    // R. When that fails, as in "12 0 Rx", it goes back behind the first number, to position 2.
    const Case cases[] = {
        {"  % comment\n true", Value::Kind::Bool, "true", 17},
        {"null]", Value::Kind::Null, "null", 4},
        {".5", Value::Kind::Number, ".5", 2},
        {"1e-3 ", Value::Kind::Number, "1e-3", 4},
        {"1.2.3", Value::Kind::Number, "1.2.3", 5},
        {"--1", Value::Kind::Number, "--1", 3},
        {".", Value::Kind::Number, ".", 1},
        {"+", Value::Kind::Number, "+", 1},
        {"inf", Value::Kind::Number, "inf", 3},
        {"/Name/Next", Value::Kind::Name, "/Name", 5},
        {"/A#20B ", Value::Kind::Name, "/A#20B", 6},
        {"/]", Value::Kind::Name, "/", 1},
        {"(a (b) \\) c) x", Value::Kind::String, "(a (b) \\) c)", 12},
        {"<48 65\n6C>", Value::Kind::Hex, "<48 65\n6C>", 10},
        {"<>", Value::Kind::Hex, "<>", 2},
        {"[1 2 0 R 3]", Value::Kind::Array, "[1 2 0 R 3]", 11},
        {"[2 0 R 7]", Value::Kind::Array, "[2 0 R 7]", 9},
        {"<</A 1/A 2>>", Value::Kind::Dict, "<</A 1 /A 2 >>", 12},
        {"12 0 R", Value::Kind::Ref, "12 0 R", 6},
        {"12 0 obj << >>", Value::Kind::Number, "12", 2}, // an object header gives its first token only
        {"12 0", Value::Kind::Number, "12", 2},
        {"12 0 Rx", Value::Kind::Number, "12", 2},
        {"12 1.0 R", Value::Kind::Number, "12", 2},
        {"1.0 0 R", Value::Kind::Number, "1.0", 3},
    };
    for (const Case &c : cases) {
        Lexer lexer{c.input, 0, false};
        const Value value = lexer.value();
        EXPECT_EQ(value.kind(), c.kind) << c.input;
        EXPECT_EQ(bytes(value), QByteArray(c.written)) << c.input;
        EXPECT_EQ(lexer.position, c.position) << c.input;
    }
}

// Three tokens fold into one reference, so there are two elements and not four, and the 7 is not
// drawn into it.
TEST(PDFBytesLexer, ArrayOfReferenceThenInteger)
{
    const QList<Value> elements = *parse("[2 0 R 7]").array();
    ASSERT_EQ(elements.size(), 2);
    EXPECT_EQ(elements[0].ref(), (Ref{2, 0}));
    EXPECT_EQ(elements[1].numberText(), QStringLiteral("7"));
}

TEST(PDFBytesLexer, SyntaxFailuresNameTheirOffset)
{
    struct Case { const char *input; qint64 offset; };
    // An unclosed string is reported at its opening parenthesis, but an unclosed hex string just
    // after its "<". Unknown words are reported at their end: in "[1 abc]" the word fills 3 to 5,
    // which gives 6. An unclosed array or dictionary is reported where the input ends.
    const Case cases[] = {
        {"", 0},
        {"   ", 3},
        {"% only a comment", 16},
        {"(never closed", 0},
        {"  (ends on escape\\)", 2},
        {"<4142", 1},
        {"  <", 3},
        {"}", 0},
        {" )", 1},
        {">", 0},
        {"]", 0},
        {"{", 0},
        {"abc def", 3},
        {"[1 abc]", 6},
        {"<< 1 2 >>", 4},       // key is a number: just after it
        {"<< /A 1 >", 8},
        {"<< /A 1 > >", 8},     // a single ">" closes nothing
        {"<< /A", 5},
        {"<< /A 1", 7},
        {"[1 2", 4},
        {"[ (x", 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseFailure(c.input), Failure::badSyntax(c.offset)) << c.input;
}

TEST(PDFBytesLexer, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    const QByteArray fine = QByteArray(Lexer::maxDepth, '[') + QByteArray(Lexer::maxDepth, ']');
    EXPECT_EQ(parseFailure(fine), std::nullopt);

    // Brackets are counted from offset 0, so the first one too many stands at offset maxDepth.
    const QByteArray deep = QByteArray(Lexer::maxDepth + 1, '[') + QByteArray(Lexer::maxDepth + 1, ']');
    EXPECT_EQ(parseFailure(deep), Failure::badSyntax(Lexer::maxDepth));

    // Each "<</A " is 5 bytes long, so the first dictionary beyond the limit starts at 5 *
    // maxDepth. The other levels are never entered.
    QByteArray dicts;
    for (int i = 0; i < 100000; ++i)
        dicts += "<</A ";
    EXPECT_EQ(parseFailure(dicts), Failure::badSyntax(5 * Lexer::maxDepth));
}

TEST(PDFBytesLexer, IntegerPutsARefusedTokenBack)
{
    struct Case { const char *input; std::optional<qint64> value; qsizetype position; };
    // After a refusal the position is at the start of the token, with the whitespace before it
    // already skipped: "  1.5" ends at 2. The twenty nines do not fit a qint64 and are refused
    // instead of being wrapped or cut.
    const Case cases[] = {
        {"  12 x", 12, 4},
        {" +7", 7, 3},
        {"  1.5", std::nullopt, 2},
        {"  abc", std::nullopt, 2},
        {"  /A", std::nullopt, 2},
        {"   ", std::nullopt, 3},
        {"99999999999999999999", std::nullopt, 0},
    };
    for (const Case &c : cases) {
        Lexer lexer{c.input, 0, false};
        EXPECT_EQ(lexer.integer(), c.value) << c.input;
        EXPECT_EQ(lexer.position, c.position) << c.input;
    }
}

TEST(PDFBytesLexer, RegularAndByteClasses)
{
    // Each byte from 0x80 up becomes one U+FFFD, so the text is not a faithful copy of such bytes,
    // though the position still counts all four.
    Lexer lexer{"ab\x80\xff/c", 0, false};
    EXPECT_EQ(lexer.regular(), QStringLiteral("ab\uFFFD\uFFFD"));
    EXPECT_EQ(lexer.position, 4);
    EXPECT_EQ(lexer.regular(), QString()); // at a delimiter: empty, no move
    EXPECT_EQ(lexer.position, 4);
    // The length is given because the literal starts with a NUL; without it the array would be
    // empty and the loop would check nothing.
    for (char c : QByteArray("\0\t\n\f\r ()<>[]{}/%", 16))
        EXPECT_FALSE(Lexer::isRegular(c)) << int(c);
    // The vertical tab 0x0b is a regular character, unlike the other control characters tested
    // above.
    for (char c : QByteArray("aZ09#\x0b\x80\xff"))
        EXPECT_TRUE(Lexer::isRegular(c)) << int(c);
}

using Token = Lexer::ContentToken;

// Collects tokens until there are no more. Those read before an error are returned too, so callers
// need failed to know whether the list is complete.
QList<Token> tokens(const QByteArray &stream, bool *failed)
{
    Lexer lexer{stream, 0, false};
    QList<Token> out;
    while (const auto token = lexer.contentToken())
        out.append(*token);
    *failed = lexer.failed;
    return out;
}

Token op(const char *text) { return Token::makeOp(QString::fromLatin1(text)); }
Token operand(const char *text) { return Token::makeOperand(parse(text)); }

TEST(PDFBytesLexer, ContentTokens)
{
    struct Case { const char *stream; QList<Token> expected; bool failed; };
    // Image data gives no token, and ID itself is handed out only once a closing EI is found,
    // which is why the unclosed images leave just BI. The EI has to stand as a word of its own,
    // followed by whitespace, a delimiter or the end of the stream. The words true, false and null
    // count as operands, not operators.
    const QList<Case> cases = {
        {"", {}, false},
        {"q 1 0 0 1 72 720 cm /F1 12 Tf (Hi) Tj Q",
         {op("q"), operand("1"), operand("0"), operand("0"), operand("1"), operand("72"), operand("720"),
          op("cm"), operand("/F1"), operand("12"), op("Tf"), operand("(Hi)"), op("Tj"), op("Q")}, false},
        {"[(A) -120 (B)] TJ % note\n true false null T*",
         {operand("[(A) -120 (B)]"), op("TJ"), operand("true"), operand("false"), operand("null"), op("T*")}, false},
        {"<< /MCID 0 >> BDC EMC", {operand("<< /MCID 0 >>"), op("BDC"), op("EMC")}, false},
        {"BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02\nEI Q",
         {op("BI"), operand("/W"), operand("2"), operand("/H"), operand("1"), operand("/BPC"), operand("8"),
          operand("/CS"), operand("/G"), op("ID"), op("Q")}, false},
        {"BI ID xx EIx yy EI/Q", {op("BI"), op("ID"), operand("/Q")}, false}, // "EIx" is data; "EI/" ends it
        {"BI ID ab EI", {op("BI"), op("ID")}, false},                         // EI at the very end
        {"BI ID data without end", {op("BI")}, true},
        {"BI ID \nE", {op("BI")}, true},
        {"1 0 m )", {operand("1"), operand("0"), op("m")}, true},
        {"(open", {}, true},
    };
    for (const Case &c : cases) {
        bool failed = false;
        EXPECT_EQ(tokens(c.stream, &failed), c.expected) << c.stream;
        EXPECT_EQ(failed, c.failed) << c.stream;
    }
}

} // namespace
