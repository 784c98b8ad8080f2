#include "TestSupport.h"

#include <TavixPDF/FormFlatten.h>

#include <Pdf/PdfDocument.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <variant>

using namespace PDFBytes;
using FormFlatten::Result;
using TestPdf::parse;

namespace {

QByteArray stream(const QByteArray &dict, const QByteArray &data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// 1 catalog, 2 pages, 3 the page (with `pageExtra` and `annots`), 4 the form (with `formExtra`),
// 5 an "on" drawing, 6 an "off" drawing, 7 the page's content, then `objects` from 8 on.
QByteArray form(const QByteArray &annots, const QList<QByteArray> &objects, const QByteArray &formExtra = {},
                const QByteArray &pageExtra = " /Contents 7 0 R", const QByteArray &catalog = " /AcroForm 4 0 R")
{
    QList<QByteArray> bodies = {
        "<< /Type /Catalog /Pages 2 0 R" + catalog + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]" + pageExtra + " /Annots [" + annots + "] >>",
        "<< /Fields []" + formExtra + " >>",
        stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << >>", "0 0 1 rg 0 0 10 10 re f"),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << >>", "0 0 0 RG 0 0 10 10 re S"),
        stream("", "BT ET"),
    };
    bodies << objects;
    return TestPdf::file(bodies);
}

QByteArray widget(const QByteArray &entries, const QByteArray &rect = "[10 10 20 20]")
{
    return "<< /Type /Annot /Subtype /Widget /P 3 0 R /Rect " + rect + " " + entries + " >>";
}

const QByteArray states = "/AP << /N << /Yes 5 0 R /Off 6 0 R >> >>";

using Outcome = std::variant<Result, FormFlatten::Failure, PDFBytes::Failure>;

Outcome flattened(const QByteArray &bytes, double nudge = 0)
{
    try {
        return FormFlatten::flatten(bytes, nudge);
    } catch (const FormFlatten::Failure &f) {
        return f;
    } catch (const PDFBytes::Failure &f) {
        return f;
    }
}

Dict appendedDict(const QByteArray &base, const Result &result, qint64 number)
{
    const auto value = TestPdf::appendedObject(result.data, base.size(), number);
    if (!value || !value->dict()) {
        ADD_FAILURE() << "object " << number << " was not written";
        return {};
    }
    return *value->dict();
}

// The text of the second content stream added to the page.
QByteArray drawingLines(const QByteArray &base, const Result &result)
{
    const Dict page = appendedDict(base, result, 3);
    const auto contents = page.get("Contents");
    if (!contents || !contents->array())
        return {};
    const qint64 last = contents->array()->last().ref()->number;
    const qsizetype at = result.data.indexOf("\n" + QByteArray::number(last) + " 0 obj\n", base.size());
    const qsizetype start = result.data.indexOf("stream\n", at) + 7;
    return result.data.mid(start, result.data.indexOf("\nendstream", start) - start);
}

TEST(FormFlatten, NumbersInContent)
{
    const QList<std::pair<double, QString>> cases = {
        {2.0, "2"}, {0.25, "0.25"}, {1e9, "1000000000."}, {-0.0000001, "-0."}, {1.234567, "1.23457"},
        {999999999, "999999999"}, {-3, "-3"}, {0.5, "0.5"}, {2.5, "2.5"}, {1e-6, "0."},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(FormFlatten::num(value), text) << value;
    const Written written = FormFlatten::content(12, QStringLiteral("q\n"));
    EXPECT_EQ(written.number, 12);
    EXPECT_EQ(written.generation, 0);
    EXPECT_EQ(written.body, QByteArray("<< /Length 2 >>\nstream\nq\n\nendstream"));
}

TEST(FormFlatten, Placement)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QList<double> identity = {1, 0, 0, 1, 0, 0};
    struct Case { QList<double> box, matrix, rect; std::optional<QList<double>> placement; };
    const QList<Case> cases = {
        {{0, 0, 100, 20}, identity, {300, 400, 200, 420}, QList<double>{1, 0, 0, 1, 200, 400}},
        {{0, 0, 100, 20}, identity, {200, 420, 300, 400}, QList<double>{1, 0, 0, 1, 200, 400}},
        {{0, 0, 10, 10}, identity, {10, 10, 30, 40}, QList<double>{2, 0, 0, 3, 10, 10}},
        {{5, 5, 15, 15}, identity, {0, 0, 10, 10}, QList<double>{1, 0, 0, 1, -5, -5}},
        {{0, 0, 0, 10}, identity, {10, 10, 30, 20}, QList<double>{1, 0, 0, 1, 10, 10}}, // no width: scale 1
        {{0, 0, 20, 10}, {0, 1, -1, 0, 0, 0}, {0, 0, 10, 20}, QList<double>{1, 0, 0, 1, 10, 0}}, // quarter turn
        {{0, 0, 10}, identity, {0, 0, 1, 1}, std::nullopt},
        {{0, 0, 10, 10}, {1, 0, 0, 1}, {0, 0, 1, 1}, std::nullopt},
        {{0, 0, 10, 10}, identity, {0, 0, 1, 1, 1}, std::nullopt},
        // Numbers a file may hold that must never reach a content stream.
        {{0, 0, 10, 10}, identity, {nan, 0, 10, 10}, std::nullopt},
        {{0, 0, 10, 10}, {inf, 0, 0, 1, 0, 0}, {0, 0, 10, 10}, std::nullopt},
        {{0, 0, 1e-300, 10}, identity, {0, 0, 1e300, 10}, QList<double>{1, 0, 0, 1, 0, 0}},
        {{0, 0, 1e-5, 10}, identity, {0, 0, 1.7e308, 10}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormFlatten::placement(c.box, c.matrix, c.rect), c.placement) << c.rect.value(0);
}

TEST(FormFlatten, AppearanceAndFilled)
{
    const QByteArray file = form("", {
        /* 8 */ widget("/FT /Btn /T (a) /AS /Yes " + states),
        /* 9 */ widget("/FT /Btn /T (b) " + states),                       // no /AS: Off
        /* 10 */ widget("/FT /Btn /T (c) /AS /Maybe " + states),           // a state the drawings lack
        /* 11 */ widget("/FT /Tx /T (d) /V (text) /AP << /N 5 0 R >>"),     // a single drawing
        /* 12 */ widget("/FT /Tx /T (e) /V () /AP << /N 7 0 R >>"),
        /* 13 */ widget("/FT /Btn /T (f) /AS /#41 /AP << /N << /A 5 0 R >> >>"),
        /* 14 */ widget("/FT /Tx /T (g) /AP << /N 15 0 R >>"),
        /* 15 */ stream("/BBox [0 0 1 1]", ""),                           // an empty drawing
        /* 16 */ widget("/FT /Ch /T (h) /V [(x)]"),
        /* 17 */ widget("/FT /Ch /T (i) /V []"),
        /* 18 */ widget("/FT /Sig /T (j) /V 5 0 R"),
        /* 19 */ widget("/T (k) /AS /Yes " + states),
        /* 20 */ widget("/FT /Tx /T (l) /V 21 0 R"),
        /* 21 */ "(indirect)",
    });
    const Document document(file);
    QList<FormRepair::Widget> widgets;
    for (qint64 n = 8; n <= 20; ++n) {
        if (n == 15 || n == 21)
            continue;
        FormRepair::Widget w;
        w.number = n;
        w.field = n;
        w.dict = *document.object(n).value.dict();
        const auto ft = w.dict.get("FT");
        w.type = ft ? ft->nameValue() : std::nullopt;
        widgets.append(w);
    }
    struct Expect { std::optional<qint64> appearance; bool filled; };
    const QList<Expect> expected = {
        {5, true}, {6, false}, {std::nullopt, true}, {5, true}, {7, false}, {5, true}, {std::nullopt, false},
        {std::nullopt, true}, {std::nullopt, false}, {std::nullopt, false}, {5, false}, {std::nullopt, true},
    };
    ASSERT_EQ(widgets.size(), expected.size());
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        EXPECT_EQ(FormFlatten::appearance(widgets[i], document), expected[i].appearance) << widgets[i].number;
        EXPECT_EQ(FormFlatten::isFilled(widgets[i], document), expected[i].filled) << widgets[i].number;
    }
}

TEST(FormFlatten, WhatIsDrawnAndWhatIsDropped)
{
    const QByteArray file = form("8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R << /Subtype /Widget /Rect [0 0 1 1] >>",
                                 {
                                     /* 8 */ widget("/FT /Btn /T (on) /AS /Yes /F 4 " + states),
                                     /* 9 */ widget("/FT /Btn /T (off) /AS /Off " + states, "[30 30 50 40]"),
                                     /* 10 */ widget("/FT /Btn /T (nooff) /AS /Off /AP << /N << /Yes 5 0 R >> >>"),
                                     /* 11 */ widget("/FT /Btn /T (hidden) /AS /Yes /F 2 " + states),
                                     /* 12 */ widget("/FT /Btn /T (noview) /AS /Yes /F 14 0 R " + states),
                                     /* 13 */ widget("/FT /Btn /Ff 65536 /T (push) /AP << /N 5 0 R >>"),
                                     /* 14 */ "32",
                                 },
                                 " /DR << /Font << >> >>");
    const Outcome outcome = flattened(file);
    ASSERT_TRUE(std::holds_alternative<Result>(outcome));
    const Result &result = std::get<Result>(outcome);
    EXPECT_EQ(result.drawn, 2);
    EXPECT_EQ(result.removed, 6);
    EXPECT_EQ(drawingLines(file, result), QByteArray("Q\nq 1 0 0 1 10 10 cm /TavixField1 Do Q\nq 2 0 0 1 30 30 cm /TavixField2 Do Q\n"));

    const Dict page = appendedDict(file, result, 3);
    EXPECT_EQ(page.get("Annots"), parse("[<</Subtype /Widget /Rect [0 0 1 1] >>]")); // a direct widget stays
    EXPECT_EQ(page.get("Contents"), parse("[15 0 R 7 0 R 16 0 R]"));
    EXPECT_EQ(page.get("Resources"), parse("<< /XObject << /TavixField1 5 0 R /TavixField2 6 0 R >> >>"));
    EXPECT_FALSE(appendedDict(file, result, 1).contains("AcroForm"));
    // Drawings that are forms with resources of their own are used as they are.
    EXPECT_FALSE(TestPdf::appendedObject(result.data, file.size(), 5));
}

TEST(FormFlatten, DrawingsAreMadeFormsWithTheDefaultResources)
{
    // Object 8 draws without /Subtype or /Resources, and two widgets share it.
    const QByteArray file = form("9 0 R 10 0 R",
                                 {
                                     /* 8 */ stream("/BBox [0 0 10 10]", "0 g 0 0 10 10 re f"),
                                     /* 9 */ widget("/FT /Tx /T (a) /V (x) /AP << /N 8 0 R >>"),
                                     /* 10 */ widget("/FT /Tx /T (b) /V (y) /AP << /N 8 0 R >>", "[50 50 60 60]"),
                                 },
                                 " /DR << /Font << /Helv 11 0 R >> >>", " /Contents 12 0 R /Resources << /XObject << /TavixField1 5 0 R >> >>");
    // 11 and 12 do not exist: the reference to the page's contents is read and fails.
    EXPECT_EQ(flattened(file), Outcome(PDFBytes::Failure::badObject(12)));

    const QByteArray readable = form("9 0 R 10 0 R",
                                     {
                                         stream("/BBox [0 0 10 10]", "0 g 0 0 10 10 re f"),
                                         widget("/FT /Tx /T (a) /V (x) /AP << /N 8 0 R >>"),
                                         widget("/FT /Tx /T (b) /V (y) /AP << /N 8 0 R >>", "[50 50 60 60]"),
                                         "[7 0 R]",
                                     },
                                     " /DR << /Font << /Helv 5 0 R >> >>",
                                     " /Contents 11 0 R /Resources << /XObject << /TavixField1 5 0 R >> >>");
    const Outcome outcome = flattened(readable, 0.25);
    ASSERT_TRUE(std::holds_alternative<Result>(outcome));
    const Result &result = std::get<Result>(outcome);
    EXPECT_EQ(result.drawn, 2);
    int writes = 0;
    for (const auto &[number, value] : TestPdf::appended(result.data, readable.size()))
        writes += number == 8;
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(appendedDict(readable, result, 8),
              parse("<< /BBox [0 0 10 10] /Length 18 /Type /XObject /Subtype /Form /Resources << /Font << /Helv 5 0 R >> >> >>")
                  .dict());
    const Dict page = appendedDict(readable, result, 3);
    EXPECT_EQ(page.get("Resources"), parse("<< /XObject << /TavixField1 5 0 R /TavixField2 8 0 R /TavixField3 8 0 R >> >>"));
    EXPECT_EQ(page.get("Contents"), parse("[12 0 R 7 0 R 13 0 R]")); // an array by reference is inlined
    EXPECT_EQ(drawingLines(readable, result),
              QByteArray("Q\nq 1 0 0 1 10.25 10 cm /TavixField2 Do Q\nq 1 0 0 1 50.25 50 cm /TavixField3 Do Q\n"));
}

TEST(FormFlatten, Failures)
{
    struct Case { QByteArray file; Outcome outcome; };
    const QList<Case> cases = {
        {TestPdf::pagedFile(1), FormFlatten::Failure::noForm()},
        {form("9 0 R", {"<< /T (parent) /Kids [9 0 R] >>", widget("/FT /Tx /Parent 8 0 R /T (child) /V (x)")}),
         FormFlatten::Failure::noAppearance("parent.child")},
        {form("8 0 R", {widget("/FT /Btn /T (box) /AS /Maybe " + states)}), FormFlatten::Failure::noAppearance("box")},
        {form("8 0 R", {widget("/FT /Btn /T (far) /AS /Yes " + states, "[0 0 1e400 10]")}),
         FormFlatten::Failure::noAppearance("far")},
        {form("8 0 R", {widget("/FT /Btn /T (nan) /AS /Yes " + states, "[nan 0 10 10]")}),
         FormFlatten::Failure::noAppearance("nan")},
        {form("8 0 R", {widget("/FT /Btn /T (a) /AP << /N 99 0 R >>")}), PDFBytes::Failure::badObject(99)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flattened(c.file), c.outcome);

    QByteArray directRoot = form("", {});
    directRoot.replace("/Root 1 0 R", "/Root << /Pages 2 0 R /AcroForm 4 0 R >>");
    EXPECT_EQ(flattened(directRoot), Outcome(PDFBytes::Failure::missing("Root")));
}

TEST(FormFlatten, QuietCases)
{
    // A form dictionary without widgets goes; a page whose widgets are all dropped loses them only.
    const QByteArray empty = form("", {});
    const Outcome noWidgets = flattened(empty);
    ASSERT_TRUE(std::holds_alternative<Result>(noWidgets));
    EXPECT_EQ(std::get<Result>(noWidgets).drawn, 0);
    EXPECT_EQ(std::get<Result>(noWidgets).removed, 0);
    EXPECT_FALSE(appendedDict(empty, std::get<Result>(noWidgets), 1).contains("AcroForm"));

    const QByteArray dropped = form("8 0 R 9 0 R", {widget("/FT /Btn /T (far) /AS /Off " + states, "[0 0 1e400 10]"),
                                                    "<< /Subtype /Link /Rect [0 0 1 1] >>"});
    const Outcome quiet = flattened(dropped);
    ASSERT_TRUE(std::holds_alternative<Result>(quiet));
    const Dict page = appendedDict(dropped, std::get<Result>(quiet), 3);
    EXPECT_EQ(page.get("Annots"), parse("[9 0 R]"));
    EXPECT_EQ(page.get("Contents"), Value::reference(7, 0));
    EXPECT_FALSE(page.contains("Resources"));
    EXPECT_FALSE(std::get<Result>(quiet).data.contains("nan"));
    EXPECT_FALSE(std::get<Result>(quiet).data.contains("inf"));

    // An empty text field is drawn with the drawing it has.
    const Outcome emptyText = flattened(form("8 0 R", {widget("/FT /Tx /T (t) /V () /AP << /N 5 0 R >>")}));
    ASSERT_TRUE(std::holds_alternative<Result>(emptyText));
    EXPECT_EQ(std::get<Result>(emptyText).drawn, 1);

    // Widgets without a form dictionary are flattened all the same.
    const Outcome noForm = flattened(form("8 0 R", {widget("/FT /Btn /T (on) /AS /Yes " + states)}, {}, " /Contents 7 0 R", ""));
    ASSERT_TRUE(std::holds_alternative<Result>(noForm));
    EXPECT_EQ(std::get<Result>(noForm).drawn, 1);
}

int differingPixels(const QImage &a, const QImage &b, const QRect &skip)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (skip.contains(x, y))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 40 || std::abs(qGreen(p) - qGreen(q)) > 40 || std::abs(qBlue(p) - qBlue(q)) > 40)
                ++count;
        }
    return count;
}

TEST(FormFlatten, FlattenedFixtureLooksLikeTheForm)
{
    const QByteArray bytes = TestPdf::readFixture("form-flatten.pdf");
    const Result result = FormFlatten::flatten(bytes);
    EXPECT_EQ(result.drawn, 5); // the text, both checkboxes, both radio buttons
    EXPECT_EQ(result.removed, 7);

    const PdfDocument before = PdfDocument::fromBytes(bytes);
    const PdfDocument after = PdfDocument::fromBytes(result.data);
    EXPECT_FALSE(after.wasRepaired());
    EXPECT_FALSE(after.catalog().contains("AcroForm"));
    EXPECT_TRUE(after.page(0).widgets().isEmpty());
    for (const PdfAnnotation &annotation : after.page(0).annotations())
        EXPECT_NE(annotation.subtype, QByteArray("Widget"));

    PdfRenderOptions options;
    options.scale = 2;
    const QImage original = before.page(0).render(options);
    const QImage flat = after.page(0).render(options);
    ASSERT_EQ(original.size(), flat.size());
    // The push button (user space 150 100 250 130) is not drawn; everything else matches.
    const QRect button(300, 340, 200, 60);
    EXPECT_LT(differingPixels(original, flat, button), 40);
    EXPECT_EQ(flat.pixel(400, 370), qRgb(255, 255, 255));
    EXPECT_NE(original.pixel(400, 370), qRgb(255, 255, 255));
    EXPECT_EQ(flat.pixel(60, 380), qRgb(255, 255, 255)); // the hidden field stays hidden

    EXPECT_EQ(TestPdf::qpdfCheckFaults(result.data), QString());
}

} // namespace
