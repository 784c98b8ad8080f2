/*
 * Pins the colour arithmetic of the reader's custom theme: hex parsing and formatting, contrast
 * and mixing, then the palette derived from a page and a text colour. The dark page test judges
 * the derived colours with contrast and mixed, so when the ReaderRGB tests fail too, look at those
 * first.
 */
#include <TavixCore/ReaderPalette.h>

#include "Printers.h"

#include <gtest/gtest.h>

TEST(ReaderRGB, ParseAndFormat)
{
    const ReaderRGB grey{26, 26, 26};
    EXPECT_EQ(grey.hex(), u"#1A1A1A"_qs);
    // The hash is optional, digits count in either case, and spaces, tabs and no-break spaces
    // around the colour are dropped. A newline is not, as the list of bad inputs shows.
    for (const char *same : {"#1A1A1A", "1a1a1a", "#1a1A1a", "  #1A1A1A\t", "\u00A0#1A1A1A"})
        EXPECT_EQ(ReaderRGB::fromHex(QString::fromUtf8(same)), grey) << same;
    for (const char *bad : {"#1A1", "##1A1A1A", "#1A1A1", "#1A1A1G", "\n#1A1A1A", "#1A1A1A1A", "", "#"})
        EXPECT_EQ(ReaderRGB::fromHex(QString::fromUtf8(bad)), std::nullopt) << bad;
    const ReaderRGB odd{1, 128, 255};
    EXPECT_EQ(ReaderRGB::fromHex(odd.hex()), odd);
}

TEST(ReaderRGB, ContrastAndMixing)
{
    const ReaderRGB white{255, 255, 255}, black{0, 0, 0};
    // Full against no luminance gives (1 + 0.05) / (0 + 0.05) = 21, the largest ratio there is,
    // whichever colour is asked.
    EXPECT_DOUBLE_EQ(black.contrast(white), 21);
    EXPECT_DOUBLE_EQ(white.contrast(black), 21);
    const ReaderRGB purple{120, 30, 200};
    EXPECT_DOUBLE_EQ(purple.contrast(purple), 1);
    EXPECT_EQ(black.mixed(white, 0.5), (ReaderRGB{128, 128, 128})); // 127.5 rounds away from zero
    EXPECT_EQ(white.mixed(black, 0), white);
    // Already enough: unchanged; never enough: the direction colour.
    EXPECT_EQ(black.reaching(4.5, white, white), black);
    const ReaderRGB grey{128, 128, 128};
    // No colour can reach 22, as the ratio ends at 21, so the search runs out at its direction,
    // black.
    EXPECT_EQ(grey.reaching(22, white, black), black);
}

TEST(ReaderPalette, DefaultColours)
{
    const ReaderPalette palette(ReaderPalette::defaultPage, ReaderPalette::defaultText);
    EXPECT_EQ(palette.css(), u":root[data-theme=\"custom\"] { --text: #1A1A1A; --page: #FAFAF7; --dim: #5D5D5C; "
                             u"--rule: #CDCDCB; --now: #FCE9AE; --now-text: #1A1A1A; --now-edge: #B58B00; }"_qs);
    EXPECT_FALSE(palette.isDark);
    EXPECT_EQ(palette.tone(), u"light"_qs);
    // A missing colour and one that does not parse both end in the default colours, each for its
    // own argument.
    EXPECT_EQ(palette, ReaderPalette(std::optional<QString>(), std::optional<QString>()));
    EXPECT_EQ(palette, ReaderPalette(u"not a colour"_qs, u"#12"_qs));
    EXPECT_EQ(palette.equationInk(), (ReaderRGB{0, 0, 0}));
}

TEST(ReaderPalette, DarkPage)
{
    const ReaderRGB page{0x1C, 0x1C, 0x1E}, grey{0x80, 0x80, 0x80};
    const ReaderPalette palette(page, grey);
    EXPECT_TRUE(palette.isDark);
    EXPECT_EQ(palette.tone(), u"dark"_qs);
    EXPECT_EQ(palette.nowEdge, (ReaderRGB{0x8A, 0xB4, 0xF8}));
    EXPECT_GE(palette.text.contrast(page), 4.5);
    // The text moved toward white a twentieth at a time: one step less would not reach 4.5.
    bool found = false;
    // The loop stops at the smallest step that gives the text colour, so the step before it must
    // fall short of 4.5. Step 1, for example, mixes 128 into 134 (134.35 rounded); at step 0 there
    // is nothing earlier to compare.
    for (int i = 0; i <= 20 && !found; ++i) {
        if (grey.mixed({255, 255, 255}, i / 20.0) == palette.text) {
            found = true;
            if (i > 0) {
                EXPECT_LT(grey.mixed({255, 255, 255}, (i - 1) / 20.0).contrast(page), 4.5);
            }
        }
    }
    EXPECT_TRUE(found);
    EXPECT_GE(palette.nowText.contrast(palette.now), 4.5);
    EXPECT_GE(palette.dim.contrast(page), 4.5);
    EXPECT_EQ(palette.equationInk(), (ReaderRGB{255, 255, 255}));
}

TEST(ReaderPalette, Tones)
{
    // One unit of blue separates these two pages: highest less lowest channel is 244 - 216 = 28
    // for the light one and 244 - 215 = 29 for the tinted one.
    EXPECT_EQ(ReaderPalette(ReaderRGB{0xF4, 0xEC, 0xD8}, ReaderPalette::defaultText).tone(), u"light"_qs);
    EXPECT_EQ(ReaderPalette(ReaderRGB{0xF4, 0xEC, 0xD7}, ReaderPalette::defaultText).tone(), u"tinted"_qs);
    EXPECT_TRUE(ReaderPalette(ReaderRGB{215, 250, 250}, ReaderPalette::defaultText).isTinted());
}
