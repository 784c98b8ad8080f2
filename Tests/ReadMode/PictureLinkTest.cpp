#include <TavixCore/ComposedBook.h>
#include <TavixCore/PictureLink.h>

#include "Printers.h"

#include <gtest/gtest.h>

using Part = PictureLink::Part;

TEST(PictureLink, SourceAndParse)
{
    EXPECT_EQ(PictureLink::source(0, Part::book), u"tavix-picture://b/0.png"_qs);
    EXPECT_EQ(PictureLink::source(12, Part::preview), u"tavix-picture://p/12.png"_qs);
    EXPECT_EQ(PictureLink::parse(QUrl(u"tavix-picture://p/3.png"_qs)), (PictureLink::Parsed{Part::preview, 3}));
    EXPECT_EQ(PictureLink::parse(QUrl(PictureLink::source(12, Part::book))), (PictureLink::Parsed{Part::book, 12}));
    for (const char *bad : {"tavix-picture://b/03.png", "tavix-picture://b/-3.png", "tavix-picture://b/.png",
                            "tavix-picture://x/3.png", "tavix-picture://b/3.jpg", "other://b/3.png",
                            "tavix-picture:/b/3.png", "tavix-picture:///3.png", "tavix-picture://b/x/3.png",
                            "tavix-picture://b/+7.png", "tavix-picture://b/3.png.png", "tavix-picture://b/99999999999.png",
                            "tavix-picture://b/", "tavix-picture://b"})
        EXPECT_EQ(PictureLink::parse(QUrl(QString::fromLatin1(bad))), std::nullopt) << bad;
}

TEST(PictureLink, Inlined)
{
    ComposedBook book;
    book.body = u"<img src=\"tavix-picture://b/2.png\" alt=\"a\"><img src=\"tavix-picture://p/5.png\">"
                u"<a href=\"tavix-picture://b/2.png\">x</a><img src=\"tavix-picture://b/9.png\">"
                u"<img src=\"tavix-picture://b/02.png\"><img src=\"tavix-picture://b/2.png"_qs;
    book.pictures = {{2, QByteArray("\x89PNG-two")}, {5, QByteArray("five")}};
    const ComposedBook inlined = book.inlined();
    EXPECT_EQ(inlined.body.toStdString(),
              (u"<img src=\"data:image/png;base64,"_qs + QString::fromLatin1(QByteArray("\x89PNG-two").toBase64())
               + u"\" alt=\"a\"><img src=\"data:image/png;base64,Zml2ZQ==\">"
                 u"<a href=\"tavix-picture://b/2.png\">x</a><img src=\"tavix-picture://b/9.png\">"
                 u"<img src=\"tavix-picture://b/02.png\"><img src=\"tavix-picture://b/2.png"_qs)
                  .toStdString());
    EXPECT_TRUE(inlined.pictures.isEmpty());
    ComposedBook rest = inlined;
    rest.body = book.body;
    rest.pictures = book.pictures;
    EXPECT_EQ(rest, book); // nothing else changed

    ComposedBook none;
    none.body = u"<img src=\"tavix-picture://b/2.png\">"_qs;
    EXPECT_EQ(none.inlined(), none);
}
