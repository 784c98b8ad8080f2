#include "PdfTestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString show(const PdfObject &o)
{
    switch (o.kind()) {
    case PdfObject::Kind::integer:
    case PdfObject::Kind::real: return QString::number(o.toNumber());
    case PdfObject::Kind::name: return QLatin1Char('/') + QString::fromLatin1(o.name());
    case PdfObject::Kind::string: return QLatin1Char('(') + QString::fromLatin1(o.bytes()) + QLatin1Char(')');
    case PdfObject::Kind::boolean: return o.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case PdfObject::Kind::array: {
        QStringList items;
        for (int i = 0; i < o.count(); ++i)
            items << show(o.at(i));
        return QLatin1Char('[') + items.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    case PdfObject::Kind::dictionary:
    case PdfObject::Kind::stream: {
        QStringList items;
        for (const QByteArray &key : o.keys())
            items << QLatin1Char('/') + QString::fromLatin1(key) + QLatin1Char(' ') + show(o.value(key));
        return QStringLiteral("<<") + items.join(QLatin1Char(' ')) + QStringLiteral(">>");
    }
    case PdfObject::Kind::null: return QStringLiteral("null");
    }
    return {};
}

// A table that records every listed operator with its operands (popped, so last first, then
// put back in order) and, for Do, scans the form it names.
struct Recorder {
    QStringList log;
    PdfOperatorTable table;

    explicit Recorder(const QList<QByteArray> &ops)
    {
        for (const QByteArray &op : ops)
            table.set(op, [this, op](PdfScanner &s) {
                QStringList operands;
                while (auto o = s.pop())
                    operands.prepend(show(*o));
                log << QString::number(s.depth()) + QLatin1Char(' ') + QString::fromLatin1(op)
                        + (operands.isEmpty() ? QString() : QLatin1Char(' ') + operands.join(QLatin1Char(' ')));
                if (op == "Do" && !operands.isEmpty()) {
                    const PdfObject form = s.resource("XObject", operands.last().mid(1).toLatin1());
                    if (form.value("Subtype").name() == "Form") {
                        EXPECT_EQ(s.scanForm(form), PdfScanResult::completed);
                    }
                }
            });
    }
};

const QList<QByteArray> everyOperator{"q", "Q", "cm", "Do", "BT", "ET", "Tf", "Td", "Tj", "TJ", "rg", "g", "re", "f", "EI"};

} // namespace

TEST(PdfContentScanner, ReportsOperatorsAndOperandsInOrderThroughNestedForms)
{
    Recorder recorder(everyOperator);
    const PdfPage page = openFixture("form-xobject.pdf").page(0);
    EXPECT_EQ(page.scanContent(recorder.table), PdfScanResult::completed);
    const QStringList expected{
        "0 q",
        "0 cm 1 0 0 1 72 600",
        "0 Do /Fm1",
        "1 rg 0 0 1",
        "1 re 0 0 50 50",
        "1 f",
        "1 q",
        "1 cm 1 0 0 1 10 60",
        "1 Do /Fm2",
        "2 BT",
        "2 Tf /F3 9",
        "2 Td 0 5",
        "2 TJ [(In) -250 (ner)]",
        "2 ET",
        "1 Q",
        "0 Q",
        "0 BT",
        "0 Tf /F1 12",
        "0 Td 72 700",
        "0 Tj (Outer)",
        "0 ET",
        "0 g 0.5",
        "0 re 72 72 100 50",
        "0 f",
    };
    EXPECT_EQ(recorder.log, expected);
}

TEST(PdfContentScanner, TypedPopsAndTheResourcesAtHand)
{
    PdfOperatorTable table;
    std::optional<double> size;
    std::optional<QByteArray> font, shown, wrongKind;
    std::optional<QByteArray> fontName;
    table.set("Tf", [&](PdfScanner &s) {
        size = s.popNumber();
        font = s.popName();
        fontName = s.resource("Font", *font).value("BaseFont").name();
    });
    table.set("Tj", [&](PdfScanner &s) {
        wrongKind = s.popName(); // the operand is a string: popped, not answered
        shown = s.popString();   // nothing left
    });
    const PdfPage page = PdfDocument::fromBytes(makePdf({"BT /F1 12 Tf (Hi) Tj ET"})).page(0);
    EXPECT_EQ(page.scanContent(table), PdfScanResult::completed);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(font, "F1");
    EXPECT_EQ(fontName, "Helvetica");
    EXPECT_FALSE(wrongKind.has_value());
    EXPECT_FALSE(shown.has_value());
}

TEST(PdfContentScanner, StopFailAndInlineImages)
{
    struct Case {
        QByteArray content;
        PdfScanResult result;
        QStringList log;
    } cases[] = {
        {"q 1 g Q", PdfScanResult::completed, {"0 q", "0 g 1", "0 Q"}},
        // Operands left over before an operator without a callback are dropped.
        {"1 2 3 w 0.5 g", PdfScanResult::completed, {"0 g 0.5"}},
        {"BT (a) Tj (b) Tj ET", PdfScanResult::stopped, {"0 BT", "0 Tj (a)"}},
        {"q ] Q", PdfScanResult::failed, {"0 q"}},
        {"q [1 2 Q", PdfScanResult::failed, {"0 q"}},
        {"q BI /W 2 /H 1 /CS /G /BPC 8 ID \x01\xff EI Q", PdfScanResult::completed,
         {"0 q", "0 EI <</W 2 /H 1 /CS /G /BPC 8>>", "0 Q"}},
        // Image data that happens to hold "EI" without white space around it.
        {"BI /W 4 /H 1 /CS /G /BPC 8 ID aEIb EI 1 g", PdfScanResult::completed,
         {"0 EI <</W 4 /H 1 /CS /G /BPC 8>>", "0 g 1"}},
        {"BI /W 2 /H 1 ID xx", PdfScanResult::failed, {}},
        {"", PdfScanResult::completed, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        Recorder recorder(everyOperator);
        int shown = 0;
        recorder.table.set("Tj", [&](PdfScanner &s) {
            recorder.log << QStringLiteral("0 Tj ") + show(*s.pop());
            s.stop();
            ++shown;
        });
        const PdfPage page = PdfDocument::fromBytes(makePdf({c.content})).page(0);
        EXPECT_EQ(page.scanContent(recorder.table), c.result);
        EXPECT_EQ(recorder.log, c.log);
        EXPECT_LE(shown, 1);
    }
}

TEST(PdfContentScanner, FormsWithoutResourcesUseTheirParents)
{
    // Form 5 has no /Resources; the font it names comes from the page.
    const QByteArray form = "BT /F1 9 Tf (x) Tj ET";
    const QByteArray pdf = makePdf(
        {"/Fx Do"}, {},
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> /XObject << /Fx 5 0 R >> >>",
        {"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length " + QByteArray::number(form.size()) + " >>\nstream\n"
         + form + "\nendstream"});
    PdfOperatorTable table;
    QByteArray base;
    table.set("Do", [&](PdfScanner &s) { EXPECT_EQ(s.scanForm(s.resource("XObject", *s.popName())), PdfScanResult::completed); });
    table.set("Tf", [&](PdfScanner &s) {
        s.popNumber();
        base = s.resource("Font", *s.popName()).value("BaseFont").name();
    });
    EXPECT_EQ(PdfDocument::fromBytes(pdf).page(0).scanContent(table), PdfScanResult::completed);
    EXPECT_EQ(base, "Courier");

    // scanForm refuses what is not a stream.
    PdfOperatorTable refusing;
    PdfScanResult nested = PdfScanResult::completed;
    refusing.set("Do", [&](PdfScanner &s) { nested = s.scanForm(s.resource("XObject", "Missing")); });
    EXPECT_EQ(PdfDocument::fromBytes(pdf).page(0).scanContent(refusing), PdfScanResult::completed);
    EXPECT_EQ(nested, PdfScanResult::failed);
}

TEST(PdfContentScanner, ReadsTokensLongerThanTheLexersOwnBuffer)
{
    const QByteArray text(5000, 'x');
    const QByteArray pdf = makePdf({"BT /F1 9 Tf (" + text + ") Tj [(" + text + ") -10 (y)] TJ ET"});
    QList<QByteArray> shown;
    PdfOperatorTable table;
    table.set("Tj", [&](PdfScanner &s) { shown << s.popString().value_or("none"); });
    table.set("TJ", [&](PdfScanner &s) { shown << s.popArray()->at(0).bytes(); });
    EXPECT_EQ(PdfDocument::fromBytes(pdf).page(0).scanContent(table), PdfScanResult::completed);
    EXPECT_EQ(shown, (QList<QByteArray>{text, text}));
}

TEST(PdfContentScanner, OtherOperatorsReachTheCatchAll)
{
    const QByteArray pdf = makePdf({"q 1 0 0 1 5 5 cm BT /F1 9 Tf (x) Tj ET Q xyz"});
    QList<QByteArray> other;
    PdfOperatorTable table;
    int saves = 0;
    table.set("q", [&](PdfScanner &) { ++saves; });
    table.setOther([&](PdfScanner &s) {
        // Operands are still there to pop.
        other << QByteArray::number(s.pop().has_value());
    });
    EXPECT_EQ(PdfDocument::fromBytes(pdf).page(0).scanContent(table), PdfScanResult::completed);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(other, (QList<QByteArray>{"1", "0", "1", "1", "0", "0", "0"})); // cm BT Tf Tj ET Q xyz
}
