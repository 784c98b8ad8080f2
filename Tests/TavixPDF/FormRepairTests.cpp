/*
 * Exercises the repair of forms whose checkboxes and radio buttons lost their on and off drawings
 * in a save. A test builds a saved file and an original, and repair() takes them in that order,
 * followed by the live button states. It copies drawings from the original, sets /AS and /V, may
 * drop /XFA, and appends the changed objects after the saved bytes; with nothing to write, the
 * result has no data. The helpers read the appended part, so they need the size of the saved file,
 * not of the original.
 */
#include "TestSupport.h"

#include <TavixPDF/FormRepair.h>

#include <Pdf/PdfDocument.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace PDFBytes;
using FormRepair::Live;
using FormRepair::Result;
using TestPdf::parse;

namespace {

// /Length is taken from the data itself and leaves out the newline before endstream. For the "on"
// drawing below that gives 23.
QByteArray stream(const QByteArray &dict, const QByteArray &data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

const QByteArray onDrawing = stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 rg 0 0 10 10 re f");
// An empty "off" drawing is still a real stream with /Length 0, so a copy of it can be told from a
// missing one.
const QByteArray offDrawing = stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "");

// 1 catalog, 2 pages, 3 the page with `annots`, 4 the form with `fields`, 5 an "on" drawing,
// 6 an "off" drawing, then `objects` from 7 on.
QByteArray form(const QByteArray &annots, const QByteArray &fields, const QList<QByteArray> &objects,
                const QByteArray &formExtra = {})
{
    // The position in this list fixes the object number, index plus one. An entry added here would
    // shift the first of `objects` away from 7 and break the "7 0 R" references in the tests.
    QList<QByteArray> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>",
        "<< /Fields [" + fields + "]" + formExtra + " >>",
        onDrawing,
        offDrawing,
    };
    bodies << objects;
    return TestPdf::file(bodies);
}

// `as` goes into both /V and /AS, so field value and shown state agree. A box built this way is
// field and widget in one object, which is why tests list the same number under /Annots and
// /Fields. The default /Yes matches the state name in `healthy`.
QByteArray checkbox(const QByteArray &name, const QByteArray &ap, const QByteArray &as = "/Yes",
                    const QByteArray &rect = "[0 0 10 10]")
{
    return "<< /Type /Annot /Subtype /Widget /FT /Btn /T (" + name + ") /V " + as + " /AS " + as + " /Rect " + rect
        + " /P 3 0 R /AP " + ap + " >>";
}

const QByteArray healthy = "<< /N << /Yes 5 0 R /Off 6 0 R >> >>";
// This is the damage under test: /N is one drawing instead of a dictionary of states, so nothing
// tells which drawing belongs to "on".
const QByteArray single = "<< /N 5 0 R >>";

// Gives the dictionary that the repair appended for an object, looking past the first `baseSize`
// bytes. An object that was merely present in the saved file does not count as written.
Dict appendedDict(const Result &result, qsizetype baseSize, qint64 number)
{
    const auto value = result.data ? TestPdf::appendedObject(*result.data, baseSize, number) : std::nullopt;
    if (!value || !value->dict()) {
        // The test is marked as failed but runs on with an empty dictionary. Without this mark, a
        // later check that a key is absent would pass on an object that was never written.
        ADD_FAILURE() << "object " << number << " was not written";
        return {};
    }
    return *value->dict();
}

// Counts how often one object number occurs in the appended part. `result.data` is dereferenced
// unchecked, so assert that it is set before calling this.
int timesWritten(const Result &result, qsizetype baseSize, qint64 number)
{
    int n = 0;
    for (const auto &[written, value] : TestPdf::appended(*result.data, baseSize))
        n += written == number;
    return n;
}

// Two rectangles are near when both have four numbers and each pair differs by less than 0.5. A
// shift of 0.49 in all four passes, while exactly 0.5 in a single one fails.
TEST(FormRepair, Nearness)
{
    const QList<double> rect = {10, 20, 30, 40};
    struct Case { QList<double> other; bool near; };
    const QList<Case> cases = {
        {{10, 20, 30, 40}, true},
        {{10.49, 19.51, 30.49, 39.51}, true},
        {{10.5, 20, 30, 40}, false},
        {{10, 20, 30, 39.5}, false},
        {{10, 20, 30}, false},
        {{10, 20, 30, 40, 50}, false},
        {{}, false},
    };
    for (const Case &c : cases) {
        // Both orders are checked, as neither the sign of the difference nor the side with the odd
        // length may matter.
        EXPECT_EQ(FormRepair::near(rect, c.other), c.near) << c.other.size();
        EXPECT_EQ(FormRepair::near(c.other, rect), c.near);
    }
}

// mayNeed() tells whether a repair is worth trying and damaged() counts the buttons without
// readable states. They can disagree: a form with /XFA may need work with no damaged button. An
// empty /N dictionary is not damage, but a lone /D is. In the case with two boxes, the /AP of "b"
// points at the widget itself, which has no /N, so it counts too. Bytes that are no PDF give false
// and 0 instead of a failure.
TEST(FormRepair, DamagedButtons)
{
    struct Case { QByteArray file; bool mayNeed; int damaged; };
    const QList<Case> cases = {
        {TestPdf::pagedFile(1), false, 0},
        {"not a pdf", false, 0},
        {form("7 0 R", "7 0 R", {checkbox("a", healthy)}), false, 0},
        {form("7 0 R", "7 0 R", {checkbox("a", single)}), true, 1},
        {form("7 0 R", "7 0 R", {checkbox("a", "<< /N << >> >>")}), false, 0},
        {form("7 0 R", "7 0 R", {checkbox("a", "<< /D << /Yes 5 0 R >> >>")}), true, 1},
        {form("7 0 R", "7 0 R", {checkbox("a", "<< /N 99 0 R >>")}), true, 1}, // unreadable states
        {form("7 0 R 8 0 R", "7 0 R 8 0 R", {checkbox("a", single), checkbox("b", "8 0 R")}), true, 2},
        // Pushbuttons without states are never damaged.
        {form("7 0 R", "7 0 R", {"<< /Subtype /Widget /FT /Btn /Ff 65536 /T (go) /AP << /N 5 0 R >> >>"}), false, 0},
        // A text field without states is not a button.
        {form("7 0 R", "7 0 R", {"<< /Subtype /Widget /FT /Tx /T (t) /AP << /N 5 0 R >> >>"}), false, 0},
        {form("", "", {}, " /XFA (x)"), true, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormRepair::mayNeed(c.file), c.mayNeed) << c.file.toStdString();
        EXPECT_EQ(FormRepair::damaged(c.file), c.damaged) << c.file.toStdString();
    }
    // A file without a form yields the empty result, so no bytes are appended.
    EXPECT_EQ(FormRepair::repair(TestPdf::pagedFile(1), TestPdf::pagedFile(1), {}), Result());
}

// The kids hold the shown state in /AS and the parent, object 7, holds the value in /V. A repair
// has to bring both in line with the live states, also for the buttons that were not damaged.
TEST(FormRepair, RadioGroupTakesTheLiveState)
{
    const auto kid = [](const QByteArray &state, const QByteArray &rect, const QByteArray &ap, const QByteArray &extra = {}) {
        return "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /AS " + state + " /Rect " + rect + " /AP " + ap + extra
            + " >>";
    };
    const auto states = [](const char *on) { return "<< /N << /" + QByteArray(on) + " 5 0 R /Off 6 0 R >> >>"; };
    // The flags 49152 do not contain 65536, the bit that marks a pushbutton in these tests, so the
    // kids are treated as radio buttons.
    const QList<QByteArray> original = {
        "<< /FT /Btn /Ff 49152 /T (r) /V /a /Kids [8 0 R 9 0 R 10 0 R] >>",
        kid("/a", "[0 0 10 10]", states("a")),
        kid("/Off", "[20 0 30 10]", states("b")),
        kid("/Off", "[40 0 50 10]", states("c")),
    };
    QList<QByteArray> saved = original;
    // The first button gets a stray /V of its own, which the repair has to remove, since the value
    // belongs to the parent.
    saved[1] = kid("/a", "[0 0 10 10]", states("a"), " /V /a");
    saved[2] = kid("/Off", "[20 0 30 10]", single);
    const QByteArray before = form("8 0 R 9 0 R 10 0 R", "7 0 R", original);
    const QByteArray after = form("8 0 R 9 0 R 10 0 R", "7 0 R", saved);
    // A live entry holds page, rectangle and whether the button is on. The second rectangle is 0.2
    // off the saved one, under the limit of 0.5, so it still finds its button.
    const QList<Live> live = {{0, {0, 0, 10, 10}, false}, {0, {20.2, 0, 30, 10}, true}, {0, {40, 0, 50, 10}, false}};

    const Result result = FormRepair::repair(after, before, live);
    // Three kids are rewritten below, but the count covers the one button whose drawings were
    // lost.
    EXPECT_EQ(result.repaired, 1);
    EXPECT_EQ(result.unrepaired, 0);
    EXPECT_FALSE(result.droppedXFA);
    ASSERT_TRUE(result.data);
    const char *expected[] = {"Off", "b", "Off"};
    for (int k = 0; k < 3; ++k) {
        // The kids are objects 8 to 10. The third must be written as well, though its /AS stays
        // Off, because appendedDict fails on an object that is not there.
        const Dict dict = appendedDict(result, after.size(), 8 + k);
        EXPECT_EQ(dict.get("AS"), Value::name(expected[k])) << k;
        EXPECT_FALSE(dict.contains("V")) << k;
    }
    // The lost drawings come back as copies under new numbers; the field holds the value.
    const qint64 size = Document(after).size();
    // The file has ten objects, so the first free number is 11: /b is copied to 11 and /Off to 12.
    EXPECT_EQ(appendedDict(result, after.size(), 9).get("AP"),
              parse("<< /N << /b " + QByteArray::number(size) + " 0 R /Off " + QByteArray::number(size + 1) + " 0 R >> >>"));
    EXPECT_EQ(appendedDict(result, after.size(), 7).get("V"), Value::name("b"));
    EXPECT_EQ(TestPdf::appendedObject(*result.data, after.size(), size + 1),
              parse("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>"));
    // Counting again on the output shows that the appended objects take the place of the damaged
    // ones.
    EXPECT_EQ(FormRepair::damaged(*result.data), 0);

    // Without live states a repaired button is off and the others keep their /AS.
    const Result unseen = FormRepair::repair(after, before, {});
    EXPECT_EQ(appendedDict(unseen, after.size(), 8).get("AS"), Value::name("a"));
    EXPECT_EQ(appendedDict(unseen, after.size(), 9).get("AS"), Value::name("Off"));
    // The field keeps /a because the first button, left as it was, is still the one that is on.
    EXPECT_EQ(appendedDict(unseen, after.size(), 7).get("V"), Value::name("a"));
}

// Field and widget are the same object here, so the new /AP, /AS and /V have to go into a single
// write. With two writes of object 7, the later would replace the earlier and lose its changes.
TEST(FormRepair, MergedCheckboxIsWrittenOnce)
{
    const QByteArray before = form("7 0 R", "7 0 R", {checkbox("c", "<< /N << /Yes 5 0 R /Off 6 0 R >> /D << /Yes 5 0 R /Off 6 0 R >> /R 6 0 R >>", "/Off")});
    const QByteArray after = form("7 0 R", "7 0 R", {checkbox("c", single, "/Off")});
    // Both files say /Off, so the /Yes expected below can come from the live state alone.
    const Result result = FormRepair::repair(after, before, {{0, {0, 0, 10, 10}, true}});
    EXPECT_EQ(result.repaired, 1);
    ASSERT_TRUE(result.data);
    EXPECT_EQ(timesWritten(result, after.size(), 7), 1);
    const Dict dict = appendedDict(result, after.size(), 7);
    // /N and /D share their drawings, copied once; /R is a single drawing and is copied as one.
    EXPECT_EQ(dict.get("AP"), parse("<< /N << /Yes 8 0 R /Off 9 0 R >> /D << /Yes 8 0 R /Off 9 0 R >> /R 9 0 R >>"));
    EXPECT_EQ(dict.get("AS"), Value::name("Yes"));
    EXPECT_EQ(dict.get("V"), Value::name("Yes"));
    // A file without damage, compared with itself, gives no data and zero counts.
    EXPECT_EQ(Result({}, 0, 0, false), FormRepair::repair(before, before, {}));
}

TEST(FormRepair, CopiesOfSharedAndNestedObjects)
{
    // Two damaged checkboxes whose drawings share a font; one drawing points at a page, holds a
    // deep array, and has its length in another object.
    // Layout: 7 a, 8 b, 9 drawing of a, 10 font, 11 drawing of b, 12 its length.
    const QList<QByteArray> original = {
        checkbox("a", "<< /N << /Yes 9 0 R /Off 6 0 R >> >>"),
        checkbox("b", "<< /N << /Yes 11 0 R /Off 6 0 R >> >>", "/Yes", "[20 0 30 10]"),
        "<< /Resources << /Font << /F 10 0 R >> >> /Length 5 >>\nstream\nBT ET\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Resources << /Font << /F 10 0 R >> >> /Pg 3 0 R /Deep " + QByteArray(37, '[') + "1" + QByteArray(37, ']')
            + " /Shallow " + QByteArray(36, '[') + "1" + QByteArray(36, ']') + " /Length 12 0 R >>\nstream\nBT ET\nendstream",
        "5",
    };
    // Only the two checkboxes change; objects 9 to 12 stay the same in both files.
    QList<QByteArray> saved = original;
    saved[0] = checkbox("a", single);
    saved[1] = checkbox("b", single, "/Yes", "[20 0 30 10]");
    const QByteArray before = form("7 0 R 8 0 R", "7 0 R 8 0 R", original);
    const QByteArray after = form("7 0 R 8 0 R", "7 0 R 8 0 R", saved);
    const Result result = FormRepair::repair(after, before, {{0, {0, 0, 10, 10}, false}, {0, {20, 0, 30, 10}, false}});
    EXPECT_EQ(result.repaired, 2);
    ASSERT_TRUE(result.data);

    int fonts = 0;
    std::optional<Value> drawingOfB;
    for (const auto &[number, value] : TestPdf::appended(*result.data, after.size())) {
        // The saved file ends at object 12, so numbers from 13 on are copies and lower ones are
        // rewritten widgets.
        if (number < 13)
            continue;
        const auto dict = value.dict();
        fonts += dict && dict->get("Type") == Value::name("Font");
        if (dict && dict->contains("Deep"))
            drawingOfB = value;
    }
    // Both drawings lead to font 10, so the copies have to be remembered across buttons, not just
    // within one.
    EXPECT_EQ(fonts, 1);
    ASSERT_TRUE(drawingOfB);
    const Dict b = *drawingOfB->dict();
    // A reference to a page becomes null in the copy. Following it would bring a second page 3
    // into the file, with the annotations it lists.
    EXPECT_EQ(b.get("Pg"), Value::null());
    // The length stood in object 12 of the original; the copy carries the number itself and needs
    // no further object.
    EXPECT_EQ(b.get("Length"), Value::number("5"));
    // Nesting is cut off at a limit: of 37 nested arrays the innermost content is replaced by
    // null, so the 1 is gone, while 36 arrays keep it.
    EXPECT_TRUE(bytes(*b.get("Deep")).contains("null"));
    EXPECT_FALSE(bytes(*b.get("Deep")).contains("1"));
    EXPECT_TRUE(bytes(*b.get("Shallow")).contains("1"));
    // Both drawings name the one copy of the font.
    QSet<QByteArray> fontRefs;
    // Drawings that name the same font copy have the same /Resources bytes, so the set ends with
    // one entry. A second font copy would have another number and make it two.
    for (const auto &[number, value] : TestPdf::appended(*result.data, after.size()))
        if (const auto dict = value.dict(); dict && dict->contains("Resources"))
            fontRefs.insert(bytes(*dict->get("Resources")));
    EXPECT_EQ(fontRefs.size(), 1);

    // The copies are readable streams of a file the engine opens without repair.
    const PdfDocument repaired = PdfDocument::fromBytes(*result.data);
    EXPECT_FALSE(repaired.wasRepaired());
}

TEST(FormRepair, ButtonsWithoutADrawingToCopy)
{
    // No original widget of that name, and one whose original has no states either.
    const QByteArray before = form("7 0 R 8 0 R", "7 0 R 8 0 R", {checkbox("other", healthy), checkbox("b", single, "/Yes", "[20 0 30 10]")});
    const QByteArray after = form("7 0 R 8 0 R", "7 0 R 8 0 R", {checkbox("a", single), checkbox("b", single, "/Yes", "[20 0 30 10]")});
    // Neither button can be restored, so both are counted as unrepaired and no data is written. A
    // button without a source does not raise a failure.
    EXPECT_EQ(FormRepair::repair(after, before, {}), Result({}, 0, 2, false));

    // A push button that lost its states beside a repaired checkbox is left as it is.
    const QByteArray push = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (go) /Rect [40 0 50 10] /AP << /N 5 0 R >> >>";
    const Result withPush = FormRepair::repair(form("7 0 R 8 0 R", "7 0 R 8 0 R", {checkbox("a", single), push}),
                                               form("7 0 R 8 0 R", "7 0 R 8 0 R", {checkbox("a", healthy), push}),
                                               {{0, {0, 0, 10, 10}, true}});
    // The pushbutton shows up in neither count, as having no states is normal for it.
    EXPECT_EQ(withPush.repaired, 1);
    EXPECT_EQ(withPush.unrepaired, 0);
    ASSERT_TRUE(withPush.data);
    // The saved file is built again just for its size, which marks where the appended part starts;
    // object 8 must not be in it.
    EXPECT_FALSE(TestPdf::appendedObject(*withPush.data, form("7 0 R 8 0 R", "7 0 R 8 0 R", {checkbox("a", single), push}).size(), 8));

    // A button the user checked whose only drawing left is "Off" cannot be saved as checked:
    // it is not counted as repaired.
    const QByteArray offOnly = form("7 0 R", "7 0 R", {checkbox("a", "<< /N << /Off 6 0 R >> >>")});
    const QByteArray damaged = form("7 0 R", "7 0 R", {checkbox("a", single)});
    const Result checked = FormRepair::repair(damaged, offOnly, {{0, {0, 0, 10, 10}, true}});
    EXPECT_EQ(checked.repaired, 0);
    EXPECT_EQ(checked.unrepaired, 1);
    // Nor is one the saved file says is checked, when no live state tells otherwise.
    const Result unseen = FormRepair::repair(damaged, form("7 0 R", "7 0 R", {checkbox("a", healthy)}), {});
    // The original has both drawings here, so what prevents the repair is the missing live state
    // together with /AS /Yes in the saved file. The same pair of files with a live state of off is
    // repaired below.
    EXPECT_EQ(unseen.unrepaired, 1);
    EXPECT_EQ(unseen.repaired, 0);
    const Result unchecked = FormRepair::repair(damaged, form("7 0 R", "7 0 R", {checkbox("a", healthy)}),
                                                {{0, {0, 0, 10, 10}, false}});
    EXPECT_EQ(unchecked.repaired, 1);
    EXPECT_EQ(unchecked.unrepaired, 0);
}

// The /XFA layer is dropped when a field value differs from the original, since the layer would
// then still carry the old one. Values are compared by meaning: /V /Off equals no value on a
// button, <FEFF0073> equals (s), and a reference equals the string it leads to.
TEST(FormRepair, FieldValuesAndTheXFALayer)
{
    const auto text = [](const QByteArray &v) { return "<< /Subtype /Widget /FT /Tx /T (t) /V " + v + " /Rect [0 0 10 10] >>"; };
    const auto radio = [](const QByteArray &v) { return "<< /Subtype /Widget /FT /Btn /T (r) " + v + " /Rect [0 20 10 30] >>"; };
    struct Case { QByteArray savedText, savedRadio, originalText, originalRadio; bool differ; };
    const QList<Case> cases = {
        {"(same)", "/V /Off", "(same)", "", false},
        {"(same)", "/V /a", "(same)", "/V /a", false},
        {"(new)", "", "(old)", "", true},
        {"(same)", "/V /a", "(same)", "", true},
        {"<FEFF0073>", "", "(s)", "", false},
        {"8 0 R", "", "(s)", "", false},
    };
    for (const Case &c : cases) {
        // The string is object 8, between the text field 7 and the radio button 9. It serves both
        // as the target of the "8 0 R" value and as the /XFA entry.
        const QByteArray after = form("7 0 R 9 0 R", "7 0 R 9 0 R", {text(c.savedText), "(s)", radio(c.savedRadio)}, " /XFA 8 0 R");
        const QByteArray before = form("7 0 R 9 0 R", "7 0 R 9 0 R", {text(c.originalText), "(s)", radio(c.originalRadio)}, " /XFA 8 0 R");
        const Document saved(after), original(before);
        // The widgets are passed with their documents because a value such as 8 0 R can be
        // compared only after a lookup in its own file.
        EXPECT_EQ(FormRepair::valuesDiffer(FormRepair::widgets(saved), saved, FormRepair::widgets(original), original), c.differ)
            << c.savedText.toStdString() << " " << c.savedRadio.toStdString();
        const Result result = FormRepair::repair(after, before, {});
        EXPECT_EQ(result.droppedXFA, c.differ);
        if (c.differ) {
            const Dict formDict = appendedDict(result, after.size(), 4);
            // The form is rewritten without the one key; /Fields has to survive or the form would
            // lose its fields.
            EXPECT_FALSE(formDict.contains("XFA"));
            EXPECT_TRUE(formDict.contains("Fields"));
        } else {
            EXPECT_FALSE(result.data);
        }
    }

    // A form inside the catalog object: the catalog is written.
    QByteArray inCatalog = TestPdf::file({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /XFA (x) >> >>",
                                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                          "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>", text("(new)")});
    QByteArray inCatalogBefore = inCatalog;
    // Both strings are five bytes long, so the object offsets of the file stay valid after the
    // replacement.
    inCatalogBefore.replace("(new)", "(old)");
    const Result catalogResult = FormRepair::repair(inCatalog, inCatalogBefore, {});
    EXPECT_TRUE(catalogResult.droppedXFA);
    EXPECT_EQ(appendedDict(catalogResult, inCatalog.size(), 1).get("AcroForm"), parse("<< /Fields [4 0 R] >>"));

    // A catalog held directly by the trailer cannot be replaced, so nothing is dropped.
    const QByteArray direct = "/Root << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /XFA (x) >> >>";
    QByteArray noObject = inCatalog, noObjectBefore = inCatalogBefore;
    noObject.replace("/Root 1 0 R", direct);
    noObjectBefore.replace("/Root 1 0 R", direct);
    // The values differ here as well, yet droppedXFA stays false: it may be set only when the
    // change can really be written.
    EXPECT_EQ(FormRepair::repair(noObject, noObjectBefore, {}), Result());
}

// A file that cannot be read makes repair() throw a Failure to its caller, where damaged() reports
// 0 for such bytes.
TEST(FormRepair, ReadFailuresPassThrough)
{
    const QByteArray good = form("7 0 R", "7 0 R", {checkbox("a", healthy)});
    const QByteArray missingField = form("7 0 R", "7 0 R", {"<< /Subtype /Widget /FT /Btn /Parent 99 0 R /AP << /N 5 0 R >> /Rect [0 0 10 10] >>"});
    // Turns the thrown Failure into a value, so that a test can compare exactly which one it was;
    // nullopt means that the call returned normally.
    const auto failure = [](const QByteArray &saved, const QByteArray &original) -> std::optional<Failure> {
        try {
            FormRepair::repair(saved, original, {});
        } catch (const Failure &f) {
            return f;
        }
        return std::nullopt;
    };
    EXPECT_EQ(failure("junk", good), Failure::noStartXref());
    // The original is opened even though the saved file has no damaged button, because the field
    // values are compared too.
    EXPECT_EQ(failure(good, "junk"), Failure::noStartXref());
    // The original's drawing is missing: its states cannot be read.
    EXPECT_EQ(failure(form("7 0 R", "7 0 R", {checkbox("a", single)}), form("7 0 R", "7 0 R", {checkbox("a", "<< /N 42 0 R >>")})),
              Failure::badObject(42));
    EXPECT_EQ(failure(missingField, good), std::nullopt); // the field is the widget itself
}

// Runs the whole repair on stored files instead of built ones, with the live states derived from
// the saved widgets, then reads the result back through the engine and qpdf.
TEST(FormRepair, DamagedFixture)
{
    const QByteArray before = TestPdf::readFixture("form-fields.pdf");
    const QByteArray after = TestPdf::readFixture("form-damaged.pdf");
    ASSERT_TRUE(FormRepair::mayNeed(after));
    ASSERT_EQ(FormRepair::damaged(after), 2);
    const Document saved(after);
    QList<Live> live;
    for (const FormRepair::Widget &widget : FormRepair::widgets(saved))
        if (widget.isCheckboxOrRadio())
            live.append({widget.page, widget.rect, widget.name == "agree" || widget.rect.value(0) == 72});
    const Result result = FormRepair::repair(after, before, live);
    EXPECT_EQ(result.repaired, 2);
    EXPECT_EQ(result.unrepaired, 0);
    ASSERT_TRUE(result.data);
    EXPECT_EQ(FormRepair::damaged(*result.data), 0);
    // The output no longer asks for a repair, so running the check again on a repaired file does
    // not start another one.
    EXPECT_FALSE(FormRepair::mayNeed(*result.data));

    // The engine sees the states the user saw.
    const PdfDocument repaired = PdfDocument::fromBytes(*result.data);
    EXPECT_FALSE(repaired.wasRepaired());
    QMap<QString, QStringList> values;
    for (const PdfWidget &widget : repaired.page(0).widgets())
        values[widget.fieldName].append(widget.value);
    EXPECT_EQ(values.value("agree"), QStringList{"Yes"});
    // The two buttons of "choice" each report the value of their common field, hence "A" twice,
    // although one of them is on.
    EXPECT_EQ(values.value("choice"), (QStringList{"A", "A"}));

    EXPECT_EQ(TestPdf::qpdfCheckFaults(*result.data), QString());
}

} // namespace
