// The colour picker of the Custom reader theme: bytes from colour components, what a pick stores,
// and the dialog it opens.

#include "Window/ColourPicker.h"

#include <Foundation/Defaults.h>
#include <TavixCore/ReadPrefs.h>
#include <TavixCore/ReaderPalette.h>

#include <QColorDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct PickerTest : ::testing::Test {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    ReadPrefs prefs{defaults};
    ColourPicker picker{prefs};
    // The value written to the file under `key`, read back from it.
    std::optional<QString> stored(const char *key) const
    {
        return Defaults(defaults.filePath()).string(QLatin1String(key));
    }
};

} // namespace

TEST(ColourPicker, ComponentBytes)
{
    const struct {
        double component;
        int byte;
    } rows[] = {{0.5, 128}, {1.2, 255}, {-0.1, 0}, {0, 0}, {1, 255}, {0.2, 51}, {127.4 / 255, 127}};
    for (const auto &row : rows)
        EXPECT_EQ(ColourPicker::byte(row.component), row.byte) << row.component;
    EXPECT_EQ(ColourPicker::slotOf(1), ColourPicker::Slot::page);
    EXPECT_EQ(ColourPicker::slotOf(2), ColourPicker::Slot::text);
    EXPECT_EQ(ColourPicker::slotOf(0), std::nullopt);
    EXPECT_EQ(ColourPicker::slotOf(3), std::nullopt);
}

TEST_F(PickerTest, APickIsStoredOnceAndKeepsTheThemeCustom)
{
    prefs.setTheme(ReaderTheme::light);
    // Nothing is picked before the picker opens.
    picker.picked(Qt::red);
    EXPECT_EQ(prefs.customPage(), "#FAFAF7");

    picker.open(ColourPicker::Slot::page);
    EXPECT_EQ(prefs.theme(), ReaderTheme::custom);
    EXPECT_EQ(stored("view.theme"), "custom");
    // Its starting colour is no pick.
    EXPECT_EQ(stored("view.customPage"), std::nullopt);

    int changes = 0;
    QObject::connect(&prefs, &ReadPrefs::willChange, [&] { ++changes; });
    picker.dialog()->setCurrentColor(QColor(255, 0, 0));
    EXPECT_EQ(prefs.customPage(), "#FF0000");
    EXPECT_EQ(stored("view.customPage"), "#FF0000");
    EXPECT_EQ(changes, 1);
    // The same colour again writes nothing; another theme chosen meanwhile goes back to Custom.
    prefs.setTheme(ReaderTheme::dark);
    changes = 0;
    picker.picked(QColor::fromRgbF(1, 0, 0));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(prefs.theme(), ReaderTheme::custom);
    EXPECT_EQ(prefs.customText(), "#1A1A1A");
}

TEST_F(PickerTest, TheDialogStartsFromTheColourTheBookShows)
{
    prefs.setTheme(ReaderTheme::parchment);
    // A text colour too close to the page's is shown darker in the book, and so in the dialog.
    prefs.setCustomPage(QStringLiteral("#FFFFFF"));
    prefs.setCustomText(QStringLiteral("#EEEEEE"));
    const ReaderPalette palette(QStringLiteral("#FFFFFF"), QStringLiteral("#EEEEEE"));
    ASSERT_NE(palette.text.hex(), "#EEEEEE");
    picker.open(ColourPicker::Slot::text);
    QColorDialog *dialog = picker.dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->currentColor(), QColor(palette.text.r, palette.text.g, palette.text.b));
    EXPECT_EQ(dialog->windowTitle(), "Text Colour");
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->testOption(QColorDialog::NoButtons));
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_TRUE(dialog->isVisible());
    // Opened without a pick and closed: the theme stays Custom and the colours as they were.
    EXPECT_EQ(prefs.theme(), ReaderTheme::custom);
    dialog->close();
    EXPECT_EQ(prefs.theme(), ReaderTheme::custom);
    EXPECT_EQ(prefs.customText(), "#EEEEEE");
    // Opened again for the page: the same dialog, the page's colour and title.
    picker.open(ColourPicker::Slot::page);
    EXPECT_EQ(picker.dialog(), dialog);
    EXPECT_EQ(dialog->currentColor(), QColor(255, 255, 255));
    EXPECT_EQ(dialog->windowTitle(), "Page Colour");
    EXPECT_EQ(picker.slot(), ColourPicker::Slot::page);
}
