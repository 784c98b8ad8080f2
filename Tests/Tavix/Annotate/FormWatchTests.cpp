// Form fields filled in through the annotating view: each edit reported once, text and choices
// copied to the widgets of the same name. On forms.pdf (see Tests/Fixtures/README.md).

#include "AnnotatingViewSupport.h"
#include "AnnotatorWiring.h"

#include <Pdf/PdfForms.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Widget = AnnotatingPDFView::FormWidget;

// Opens the form in a view owned by the wiring, whose change count is what the tests check after
// each press, key or choice. Field values are read back from the document, so a copy to another
// widget is seen where it is stored. Some work waits for the event loop: tests call settle()
// before they expect a copy of typed text or the result of a choice.
struct Form {
    std::unique_ptr<AnnotatorWiring> wiring;
    TestView *view = nullptr;
    Form()
    {
        auto made = std::make_unique<TestView>();
        view = made.get();
        wiring = std::make_unique<AnnotatorWiring>(std::move(made), fixture("forms.pdf"));
        showView(*view, wiring->document(), 400, 700);
    }
    int changes() const { return wiring->formChanges(); }
    QPointF at(int page, QPointF pt) const { return view->fromPage(pt, page); }
    void click(int page, QPointF pt)
    {
        view->mouseDown({at(page, pt), 1, {}});
        view->mouseUp({at(page, pt), 1, {}});
    }
    // The widget of `page` whose rectangle holds `pt`.
    Widget widget(int page, QPointF pt) const
    {
        // Points are in page coordinates, so the same point can name the widget at that place on
        // either page, as `nameField` does for the twins.
        for (const PdfWidget &w : view->page(page).widgets())
            if (w.rect.contains(pt))
                return {page, w.objectNumber};
        ADD_FAILURE() << "no widget at " << pt.x() << "," << pt.y();
        return {};
    }
    QString value(const Widget &w) const { return PdfForms::field(view->page(w.page), w.object)->value; }
    // Lets the next turns of the event loop run (the copies and choice checks wait for them).
    static void settle() { QCoreApplication::processEvents(); }
};

// Points inside the widgets they are named after, in page coordinates. `empty` lies on no widget.
const QPointF nameField(100, 270), agree(27, 227), sizeL(67, 187), reset(150, 188), list(70, 110), combo(215, 110),
    empty(250, 40);

} // namespace

TEST(FormWatch, TypingIsReportedPerKeyAndShownInTheTwin)
{
    Form f;
    const Widget typed = f.widget(0, nameField), twin = f.widget(1, nameField);
    f.click(0, nameField);
    EXPECT_EQ(f.view->pressedText(), typed);
    auto *edit = qobject_cast<QLineEdit *>(f.view->formEditor());
    ASSERT_NE(edit, nullptr);
    int keys = 0;
    for (QChar c : QStringLiteral("Lov")) {
        QTest::keyClick(edit, c.toLatin1());
        // Reported at once; copied on the next turn.
        EXPECT_EQ(f.changes(), ++keys);
    }
    // The twin keeps its old value until the event loop turns, although all three keys have been
    // counted already.
    EXPECT_EQ(f.value(twin), QStringLiteral("Ada"));
    Form::settle();
    // The typed letters follow the "Ada" that the field held.
    EXPECT_EQ(f.value(typed), QStringLiteral("AdaLov"));
    EXPECT_EQ(f.value(twin), QStringLiteral("AdaLov"));
    EXPECT_EQ(f.changes(), 3);
}

TEST(FormWatch, ButtonsCountWhenTheirStateChanges)
{
    Form f;
    // `changes` is what each click adds to the count. A radio button that turns another one off
    // still counts once, and a push button has no state to change.
    const struct {
        const char *what;
        QPointF at;
        int changes;
    } clicks[] = {
        {"check box", agree, 1},
        {"radio button turning the other off", sizeL, 1},
        {"push button", reset, 0},
        {"check box again", agree, 1},
    };
    int total = 0;
    for (const auto &c : clicks) {
        f.click(0, c.at);
        total += c.changes;
        EXPECT_EQ(f.changes(), total) << c.what;
    }
    // The press alone changes nothing: a button turns on release.
    f.view->mouseDown({f.at(0, agree), 1, {}});
    EXPECT_EQ(f.changes(), total);
    f.view->mouseUp({f.at(0, agree), 1, {}});
    EXPECT_EQ(f.changes(), total + 1);
}

TEST(FormWatch, ChoicesReportOnlyANewValueAndCopyIt)
{
    Form f;
    const Widget listBox = f.widget(0, list), comboBox = f.widget(0, combo);
    f.click(0, list);
    // The press remembers the widget with its value at that moment. Later checks compare with this
    // value to tell a new choice from the old one.
    EXPECT_EQ(f.view->pressedChoice(), (std::pair{listBox, QStringLiteral("Red")}));
    auto *box = qobject_cast<QComboBox *>(f.view->formEditor());
    ASSERT_NE(box, nullptr);
    // Picking the value shown.
    emit box->textActivated(QStringLiteral("Red"));
    // Without this turn the count would be 0 simply because the check had not run yet.
    Form::settle();
    EXPECT_EQ(f.changes(), 0);
    // Picking another.
    emit box->textActivated(QStringLiteral("Blue"));
    Form::settle();
    EXPECT_EQ(f.changes(), 1);
    EXPECT_EQ(f.value(comboBox), QStringLiteral("Blue"));
    // The remembered value moves on to "Blue", so the same change is not reported a second time.
    EXPECT_EQ(f.view->pressedChoice(), (std::pair{listBox, QStringLiteral("Blue")}));
}

TEST(FormWatch, TextTypedOutsideTheViewReportsNothing)
{
    Form f;
    // The press leaves a text field active in the view, so the keys below could be taken for its
    // own if the view did not look at where they go.
    f.click(0, nameField);
    QLineEdit elsewhere;
    elsewhere.show();
    QTest::keyClicks(&elsewhere, QStringLiteral("abc"));
    Form::settle();
    EXPECT_EQ(f.changes(), 0);
    EXPECT_EQ(f.value(f.widget(1, nameField)), QStringLiteral("Ada"));
}

TEST(FormWatch, APressOnEmptySpaceReportsOnlyAPendingChoiceChange)
{
    Form f;
    const Widget text = f.widget(0, nameField), comboBox = f.widget(0, combo);
    f.click(0, nameField);
    f.click(0, combo);
    // Pressing a choice field leaves the remembered text field as it was. The two are kept apart.
    ASSERT_EQ(f.view->pressedText(), text);
    // The combo box's value changes behind the view's back.
    PdfForms::setValue(f.view->page(0), comboBox.object, QStringLiteral("Green"));
    // The press itself finds that the value differs from the remembered one, reports it and copies
    // it to the list box, without a turn of the event loop.
    f.click(0, empty);
    EXPECT_EQ(f.changes(), 1);
    EXPECT_EQ(f.view->pressedText(), text);
    EXPECT_EQ(f.view->pressedChoice(), (std::pair{comboBox, QStringLiteral("Green")}));
    EXPECT_EQ(f.value(f.widget(0, list)), QStringLiteral("Green"));
    // "Green" is now the remembered value, so the same press finds nothing new.
    f.click(0, empty);
    EXPECT_EQ(f.changes(), 1);
}
