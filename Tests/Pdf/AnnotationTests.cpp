#include "PdfTestSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Colours are read in steps of 1/65535.
void expectColor(const std::optional<PdfColor> &read, const std::optional<PdfColor> &expected)
{
    ASSERT_EQ(read.has_value(), expected.has_value());
    if (!read)
        return;
    EXPECT_NEAR(read->red, expected->red, 1e-5);
    EXPECT_NEAR(read->green, expected->green, 1e-5);
    EXPECT_NEAR(read->blue, expected->blue, 1e-5);
}

std::vector<QByteArray> subtypes(const QList<PdfAnnotation> &annotations)
{
    std::vector<QByteArray> out;
    for (const PdfAnnotation &a : annotations)
        out.push_back(a.subtype);
    return out;
}

} // namespace

TEST(PdfAnnotations, EveryEntryOfAnnotsInFileOrder)
{
    const QList<PdfAnnotation> all = openFixture("annotations.pdf").page(0).annotations();
    EXPECT_EQ(subtypes(all), (std::vector<QByteArray>{"Text", "Popup", "Highlight", "Link", "Text", "Ink", "Line",
                                                      "Square", "Widget", "Widget"}));
    QSet<int> numbers;
    for (const PdfAnnotation &a : all) {
        EXPECT_GT(a.objectNumber, 0);
        numbers.insert(a.objectNumber);
        EXPECT_EQ(a.dictionary.objectNumber(), a.objectNumber);
    }
    EXPECT_EQ(numbers.size(), all.size());

    const PdfAnnotation &note = all[0], &popup = all[1], &highlight = all[2], &link = all[3], &reply = all[4],
                        &ink = all[5], &line = all[6], &square = all[7];
    EXPECT_EQ(note.author, QStringLiteral("Ada"));
    EXPECT_EQ(note.contents, QStringLiteral("Check the tide tables."));
    EXPECT_EQ(note.name, QStringLiteral("note-1"));
    EXPECT_EQ(note.rect, QRectF(500, 700, 20, 20));
    expectColor(note.color, PdfColor{1, 0.8, 0});
    EXPECT_EQ(note.flags, PdfAnnotation::print);
    EXPECT_EQ(note.popupNumber, popup.objectNumber);
    EXPECT_EQ(note.modified, QStringLiteral("D:20240102030405Z"));
    EXPECT_EQ(note.modificationDate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    EXPECT_EQ(note.dictionary.value("Name").name(), "Comment");

    EXPECT_EQ(popup.parentNumber, note.objectNumber);
    EXPECT_EQ(popup.flags, 28);
    EXPECT_FALSE(popup.color.has_value());

    EXPECT_EQ(highlight.quadPoints.size(), 4);
    EXPECT_EQ(highlight.quadPoints[0].x(), 72);
    EXPECT_EQ(highlight.quadPoints[0].y(), 792 - 110);
    EXPECT_EQ(highlight.quadPoints[3].y(), 792 - 123);
    EXPECT_EQ(highlight.author, QStringLiteral("Reviewer"));
    EXPECT_EQ(highlight.modificationDate->toUTC(), QDateTime(QDate(2024, 2, 3), QTime(9, 11, 12), QTimeZone::utc()));

    EXPECT_TRUE(link.author.isEmpty());
    EXPECT_EQ(link.borderWidth, 0);
    EXPECT_EQ(link.dictionary.value("A").value("URI").bytes(), "https://example.org/tides");

    EXPECT_EQ(reply.inReplyToNumber, highlight.objectNumber);
    EXPECT_TRUE(reply.inReplyTo.isSameObject(highlight.dictionary));
    EXPECT_EQ(reply.name, QStringLiteral("reply-1"));
    EXPECT_EQ(highlight.inReplyToNumber, 0);

    ASSERT_EQ(ink.inkList.size(), 2);
    EXPECT_EQ(ink.inkList[0], (QList<QPointF>{{300, 300}, {350, 360}, {400, 300}}));
    EXPECT_EQ(ink.inkList[1].size(), 2);
    EXPECT_EQ(ink.borderWidth, 2.5);
    EXPECT_EQ(ink.borderStyle, "S");

    ASSERT_TRUE(line.line.has_value());
    EXPECT_EQ(*line.line, QLineF(100, 200, 250, 260));
    EXPECT_EQ(line.borderWidth, 1.5);

    EXPECT_TRUE(square.flags & PdfAnnotation::hidden);
    EXPECT_EQ(square.borderWidth, 3);
    EXPECT_EQ(square.dictionary.value("IC").count(), 3);
}

TEST(PdfAnnotations, ObjectNumbersSurviveAFullSave)
{
    PdfDocument doc = openFixture("annotations.pdf");
    const QList<PdfAnnotation> before = doc.page(0).annotations();
    const QList<PdfAnnotation> after = PdfDocument::fromBytes(doc.write()).page(0).annotations();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].objectNumber, before[i].objectNumber);
        EXPECT_EQ(after[i].subtype, before[i].subtype);
        EXPECT_EQ(after[i].inReplyToNumber, before[i].inReplyToNumber);
    }
}

TEST(PdfAnnotations, DirectEntriesAndStringReplyLinks)
{
    // One annotation written inside the array, one whose /IRT is still a text marker.
    const QByteArray pdf = makePdf(
        {""}, {},
        "/Annots [<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /C [0.5] /Border [0 0 4] >> 5 0 R 42]",
        {"<< /Type /Annot /Subtype /Text /Rect [60 60 80 80] /IRT (tavix-irt-0123) /C [0 0 0 1] >>"});
    const QList<PdfAnnotation> all = PdfDocument::fromBytes(pdf).page(0).annotations();
    ASSERT_EQ(all.size(), 2); // the stray number is no annotation
    EXPECT_EQ(all[0].objectNumber, 0);
    EXPECT_EQ(all[0].borderWidth, 4);
    expectColor(all[0].color, PdfColor{0.5, 0.5, 0.5});
    EXPECT_EQ(all[1].objectNumber, 5);
    EXPECT_EQ(all[1].inReplyToNumber, 0);
    EXPECT_EQ(all[1].inReplyTo.bytes(), "tavix-irt-0123");
    EXPECT_EQ(all[1].color, (PdfColor{0, 0, 0}));
    EXPECT_EQ(all[1].borderWidth, 1);
}

TEST(PdfAnnotations, ColoursReadAsRgb)
{
    const struct {
        const char *c;
        std::optional<PdfColor> read;
    } cases[] = {
        {"[0.25]", PdfColor{0.25, 0.25, 0.25}},
        {"[1 0.5 0]", PdfColor{1, 0.5, 0}},
        {"[0 1 1 0]", PdfColor{1, 0, 0}},           // CMYK red
        {"[0.5 0 0 0.5]", PdfColor{0.25, 0.5, 0.5}}, // cyan half, black half
        {"[2 -1 0.5]", PdfColor{1, 0, 0.5}},         // out of range: clamped
        {"[]", std::nullopt},
        {"[1 0]", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.c);
        const QByteArray pdf = makePdf({""}, {}, "/Annots [<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /C "
                                                     + QByteArray(c.c) + " >>]");
        const QList<PdfAnnotation> all = PdfDocument::fromBytes(pdf).page(0).annotations();
        ASSERT_EQ(all.size(), 1);
        expectColor(all[0].color, c.read);
    }
}

TEST(PdfAnnotations, RemovingAnEntryLeavesTheAppearanceAsItIs)
{
    // A captioned line with no appearance, drawn by whoever reads it; a note with its maker's own.
    const QByteArray icon = "0 0 1 rg 0 0 10 10 re f";
    const PdfDocument doc = PdfDocument::fromBytes(makePdf(
        {""}, {}, "/Annots [5 0 R 6 0 R]",
        {"<< /Type /Annot /Subtype /Line /Rect [10 10 190 40] /L [20 20 180 20] /Cap true "
         "/Contents (Please note) /T (Ann) /Subj (Check) >>",
         "<< /Type /Annot /Subtype /Text /Rect [20 150 30 160] /T (Ann) /AP << /N 7 0 R >> >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length " + QByteArray::number(icon.size()) + " >>\nstream\n"
             + icon + "\nendstream"}));
    PdfAnnotationObject line(doc, 5), note(doc, 6);
    for (const char *key : {"T", "Subj"})
        line.remove(key);
    note.remove("T");
    const PdfObject lineEntries = line.dictionary();
    EXPECT_FALSE(lineEntries.contains("T"));
    EXPECT_FALSE(lineEntries.contains("AP"));
    EXPECT_TRUE(lineEntries.value("Cap").toBool());
    EXPECT_EQ(lineEntries.value("Contents").text(), QStringLiteral("Please note"));
    const PdfObject drawn = note.dictionary().value("AP").value("N");
    EXPECT_EQ(drawn.objectNumber(), 7);
    EXPECT_EQ(drawn.streamData(), icon);
    // The same after a save.
    const PdfDocument saved = PdfDocument::fromBytes(doc.write());
    EXPECT_FALSE(saved.object(5).contains("AP"));
    EXPECT_EQ(saved.object(6).value("AP").value("N").streamData(), icon);
}

TEST(PdfAnnotations, WidgetsWithFieldNameTypeAndValue)
{
    const QList<PdfWidget> widgets = openFixture("annotations.pdf").page(0).widgets();
    ASSERT_EQ(widgets.size(), 2);
    EXPECT_EQ(widgets[0].fieldName, QStringLiteral("name"));
    EXPECT_EQ(widgets[0].type, PdfWidget::Type::text);
    EXPECT_EQ(widgets[0].value, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(widgets[0].rect, QRectF(130, 792 - 146, 200, 18));
    EXPECT_EQ(widgets[1].fieldName, QStringLiteral("subscribe"));
    EXPECT_EQ(widgets[1].type, PdfWidget::Type::checkBox);
    EXPECT_EQ(widgets[1].value, QStringLiteral("Yes"));
    EXPECT_GT(widgets[1].objectNumber, widgets[0].objectNumber);

    // A field tree: the widget's name is its parents' names joined by dots.
    const QByteArray pdf = makePdf(
        {""}, "/AcroForm << /Fields [5 0 R] >>", "/Annots [6 0 R]",
        {"<< /T (address) /FT /Tx /Kids [6 0 R] /V (Harbour Road 1) >>",
         "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /T (street) /Rect [0 0 100 20] >>"});
    const QList<PdfWidget> nested = PdfDocument::fromBytes(pdf).page(0).widgets();
    ASSERT_EQ(nested.size(), 1);
    EXPECT_EQ(nested[0].fieldName, QStringLiteral("address.street"));
    EXPECT_EQ(nested[0].type, PdfWidget::Type::text);
    EXPECT_EQ(nested[0].value, QStringLiteral("Harbour Road 1"));
    EXPECT_TRUE(openFixture("one-column.pdf").page(0).widgets().isEmpty());
}

TEST(PdfAnnotations, PdfDates)
{
    const QTimeZone utc = QTimeZone::utc();
    struct Case {
        const char *text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"D:20240102030405Z", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), utc)},
        {"D:2024", QDateTime(QDate(2024, 1, 1), QTime(0, 0), utc)},
        {"20240203", QDateTime(QDate(2024, 2, 3), QTime(0, 0), utc)},
        {"D:20240203101112+01'00'", QDateTime(QDate(2024, 2, 3), QTime(9, 11, 12), utc)},
        {"D:20240203101112-05'30", QDateTime(QDate(2024, 2, 3), QTime(15, 41, 12), utc)},
        {"D:20241340", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> d = pdfDate(QString::fromLatin1(c.text));
        ASSERT_EQ(d.has_value(), c.expected.has_value());
        if (d) {
            EXPECT_EQ(d->toUTC(), *c.expected);
        }
    }
}
