/*
 * Pins one table of nine annotation kinds against the functions that answer for a kind: its raw
 * value and back, names, symbol, PDF subtype, markup flag and default colour. Rows are matched to
 * allAnnotationKinds() by index, so the order of the table is itself under test. The editor's
 * colour map must agree with the same rows. A second test checks that parsing a raw value is
 * exact, without trimming or case folding.
 */
#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationKind.h>

#include <gtest/gtest.h>

namespace {

// Raw values must be unique because they are parsed back into a kind, but subtypes need not be:
// line and arrow share "Line".
struct KindCase {
    AnnotationKind kind;
    const char *raw, *tool, *action, *symbol;
    double red, green, blue;
    const char *subtype;
    bool markup;
};

const KindCase kinds[] = {
    {AnnotationKind::highlight, "highlight", "Highlight", "Highlight", "highlighter", 1.0, 0.85, 0.2, "Highlight", true},
    {AnnotationKind::underline, "underline", "Underline", "Underline", "underline", 0.1, 0.45, 0.9, "Underline", true},
    {AnnotationKind::strike, "strike", "Strike Through", "Strike Through", "strikethrough", 0.85, 0.15, 0.15, "StrikeOut", true},
    {AnnotationKind::note, "note", "Note", "Add Note", "note.text", 1.0, 0.85, 0.2, "Text", false},
    {AnnotationKind::ink, "ink", "Draw", "Draw", "scribble", 0.85, 0.15, 0.15, "Ink", false},
    {AnnotationKind::rectangle, "rectangle", "Rectangle", "Add Rectangle", "rectangle", 0.85, 0.15, 0.15, "Square", false},
    {AnnotationKind::oval, "oval", "Oval", "Add Oval", "oval", 0.85, 0.15, 0.15, "Circle", false},
    {AnnotationKind::line, "line", "Line", "Add Line", "line.diagonal", 0.85, 0.15, 0.15, "Line", false},
    {AnnotationKind::arrow, "arrow", "Arrow", "Add Arrow", "arrow.up.right", 0.85, 0.15, 0.15, "Line", false},
};

} // namespace

TEST(AnnotationKind, EveryKindInOrderWithItsNamesColourAndSubtype)
{
    // Stops the test here on a mismatch, because the loop uses the table's index on the other
    // list.
    ASSERT_EQ(allAnnotationKinds().size(), std::size(kinds));
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const KindCase &c = kinds[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allAnnotationKinds()[i], c.kind);
        EXPECT_EQ(rawValue(c.kind), QLatin1String(c.raw));
        EXPECT_EQ(annotationKind(QLatin1String(c.raw)), c.kind);
        EXPECT_EQ(toolName(c.kind), QLatin1String(c.tool));
        EXPECT_EQ(actionName(c.kind), QLatin1String(c.action));
        EXPECT_EQ(symbol(c.kind), QLatin1String(c.symbol));
        EXPECT_EQ(pdfSubtype(c.kind), c.subtype);
        EXPECT_EQ(isMarkup(c.kind), c.markup);
        const QColor colour = defaultColor(c.kind);
        // QColor keeps 16-bit channels, so 0.85 comes back as about 0.850004.
        EXPECT_NEAR(colour.redF(), c.red, 1e-4);
        EXPECT_NEAR(colour.greenF(), c.green, 1e-4);
        EXPECT_NEAR(colour.blueF(), c.blue, 1e-4);
        EXPECT_EQ(colour.alphaF(), 1);
        EXPECT_EQ(AnnotationEditor::defaultColors().at(c.kind), colour);
    }
    EXPECT_EQ(AnnotationEditor::defaultColors().size(), 9u);
    // Equal addresses show that both calls return one lasting map rather than a rebuilt one.
    EXPECT_EQ(&AnnotationEditor::defaultColors(), &AnnotationEditor::defaultColors());
}

TEST(AnnotationKind, OnlyTheExactRawValuesMakeKinds)
{
    // "strikeout" and "square" resemble the PDF subtypes of strike and rectangle, which must not
    // pass as raw values.
    for (const char *raw : {"Highlight", " highlight", "highlight ", "HIGHLIGHT", "", "Strike", "strikeout", "square"})
        EXPECT_EQ(annotationKind(QLatin1String(raw)), std::nullopt) << raw;
    EXPECT_EQ(annotationKind(QStringLiteral("strike")), AnnotationKind::strike);
}
