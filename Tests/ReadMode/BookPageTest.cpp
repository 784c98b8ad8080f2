#include <TavixCore/BookPage.h>
#include <TavixCore/ReaderOptions.h>

#include "Printers.h"

#include <gtest/gtest.h>

TEST(ReaderOptions, RawValuesNamesAndCss)
{
    QStringList raws;
    for (ReaderTheme t : allCases<ReaderTheme>())
        raws.append(rawValue(t) + u'=' + name(t));
    EXPECT_EQ(raws, (QStringList{u"light=Light"_qs, u"dark=Dark"_qs, u"parchment=Parchment"_qs,
                                 u"contrast=High contrast"_qs, u"night=Warm night"_qs, u"custom=Custom"_qs}));
    raws.clear();
    for (ReaderLeading l : allCases<ReaderLeading>())
        raws.append(rawValue(l) + u'=' + name(l) + u'=' + css(l));
    EXPECT_EQ(raws, (QStringList{u"tight=Tight=1.4"_qs, u"normal=Normal=1.6"_qs, u"loose=Loose=1.85"_qs,
                                 u"double=Extra Loose=2.1"_qs}));
    raws.clear();
    for (ReaderMeasure m : allCases<ReaderMeasure>())
        raws.append(rawValue(m) + u'=' + name(m) + u'=' + css(m));
    EXPECT_EQ(raws, (QStringList{u"narrow=Narrow=28em"_qs, u"medium=Medium=34em"_qs, u"wide=Wide=42em"_qs,
                                 u"full=Window Width=none"_qs}));
    raws.clear();
    for (ReaderTracking t : allCases<ReaderTracking>())
        raws.append(rawValue(t) + u'=' + name(t) + u'=' + letter(t) + u'/' + word(t));
    EXPECT_EQ(raws, (QStringList{u"normal=Normal=0em/0em"_qs, u"wide=Wide=0.05em/0.08em"_qs,
                                 u"wider=Widest=0.12em/0.16em"_qs}));
    raws.clear();
    for (ReaderFont f : allCases<ReaderFont>()) {
        raws.append(rawValue(f) + u'=' + name(f));
        EXPECT_FALSE(css(f).contains(u'"')) << rawValue(f).toStdString();
    }
    EXPECT_EQ(raws, (QStringList{u"serif=New York"_qs, u"sans=San Francisco"_qs, u"rounded=SF Rounded"_qs,
                                 u"charter=Charter"_qs, u"georgia=Georgia"_qs, u"mono=SF Mono"_qs}));
    EXPECT_EQ(css(ReaderFont::serif), u"ui-serif, 'New York', Georgia, serif"_qs);

    EXPECT_EQ(fromRawValue<ReaderTheme>(u"night"_qs), ReaderTheme::night);
    EXPECT_EQ(fromRawValue<ReaderTheme>(u"Night"_qs), std::nullopt);
    EXPECT_EQ(fromRawValue<ReaderLeading>(u"double"_qs), ReaderLeading::double_);
    EXPECT_EQ(id(ReaderMeasure::full), u"full"_qs);
}

TEST(BookPage, Skeleton)
{
    ComposedBook book;
    book.title = u"A & <B> \"C\""_qs;
    book.body = u"<p>body</p>\n"_qs;
    const ReaderPalette palette(ReaderPalette::defaultPage, ReaderPalette::defaultText);
    const QString page = BookPage::html(book, ReaderTheme::light, palette);
    const QString expected = u"<!doctype html>\n<html lang=\"en\" data-theme=\"light\" data-tone=\"light\">\n"
                             u"<head>\n<meta charset=\"utf-8\">\n"
                             u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                             u"<title>A &amp; &lt;B&gt; &quot;C&quot;</title>\n<style>"_qs
                           + BookPage::styleSheet() + u"</style>\n<style id=\"palette\">"_qs + palette.css()
                           + u"</style>\n</head>\n<body>\n<main>\n<p>body</p>\n</main>\n<script>"_qs
                           + BookPage::script() + u"</script>\n</body>\n</html>"_qs;
    EXPECT_EQ(page.toStdString(), expected.toStdString());

    EXPECT_TRUE(BookPage::styleSheet().startsWith(u":root {"_qs));
    EXPECT_TRUE(BookPage::styleSheet().endsWith(u"}"_qs));
    EXPECT_TRUE(BookPage::styleSheet().contains(u"::selection"_qs));
    EXPECT_TRUE(BookPage::script().contains(u"const tavix"_qs));
    EXPECT_FALSE(BookPage::script().endsWith(u'\n'));

    // An empty book still gets the whole skeleton; the tone follows the palette, not the theme.
    const ReaderPalette dark(ReaderRGB{0x1C, 0x1C, 0x1E}, ReaderRGB{0xE6, 0xE6, 0xE1});
    const QString empty = BookPage::html(ComposedBook{}, ReaderTheme::parchment, dark);
    EXPECT_TRUE(empty.startsWith(u"<!doctype html>\n<html lang=\"en\" data-theme=\"parchment\" data-tone=\"dark\">\n"_qs));
    EXPECT_TRUE(empty.contains(u"<title></title>\n"_qs));
    EXPECT_TRUE(empty.contains(u"<main>\n</main>\n"_qs));
    EXPECT_TRUE(empty.endsWith(u"</html>"_qs));
    const ReaderPalette tinted(ReaderRGB{240, 230, 215}, ReaderPalette::defaultText);
    EXPECT_TRUE(BookPage::html(book, ReaderTheme::custom, tinted).contains(u"data-tone=\"tinted\""_qs));
}

TEST(BookPage, StyleSheetCarriesEveryThemeColour)
{
    const QString &sheet = BookPage::styleSheet();
    for (const char *rule : {":root[data-theme=\"dark\"]", ":root[data-theme=\"parchment\"]",
                             ":root[data-theme=\"contrast\"]", ":root[data-theme=\"night\"]"})
        EXPECT_TRUE(sheet.contains(QString::fromLatin1(rule))) << rule;
    for (const char *colour : {"#1A1A1A", "#FAFAF7", "#5C5C57", "#D8D8D2", "#FFE9A6", "#C99A00", "#E6E6E1", "#1C1C1E",
                               "#8AB4F8", "#3B2F23", "#F4ECD8", "#7A4A12", "#FFFF00", "#D9C3A0", "#1A1410", "#D9A65A"})
        EXPECT_TRUE(sheet.contains(QString::fromLatin1(colour))) << colour;
    EXPECT_FALSE(sheet.contains(u":has("_qs)); // not in the web engine we ship on
}
