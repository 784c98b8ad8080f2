#include <TavixPDF/ReadNotice.h>

#include <gtest/gtest.h>

TEST(ReadNotice, Texts)
{
    EXPECT_EQ(ReadNotice::empty(0, true, true), u"No text was found in this PDF."_qs);
    EXPECT_EQ(ReadNotice::empty(2, false, true), u"This PDF is a scan, and no text could be recognised on its pages."_qs);
    EXPECT_EQ(ReadNotice::empty(2, true, true), u"Text recognition stopped answering, so the scanned pages could not "
                                                u"be read. Quit Lorewick, open it again and switch to Read once more."_qs);
    EXPECT_EQ(ReadNotice::empty(2, true, false), u"Text recognition stopped answering, so the scanned pages could not "
                                                 u"be read. Close this file and open it again to try once more."_qs);
    EXPECT_EQ(ReadNotice::missing(0, true, false), std::nullopt);
    EXPECT_EQ(ReadNotice::missing(3, false, true), std::nullopt);
    EXPECT_EQ(ReadNotice::missing(3, true, false), u"Text recognition stopped answering, so some scanned pages may be "
                                                   u"missing. Close this file and open it again to try once more."_qs);
    EXPECT_EQ(ReadNotice::unreadable(), u"This file could not be read as a PDF."_qs);
}

TEST(ReadNotice, PagesThatCouldNotBeReadAreSaid)
{
    EXPECT_EQ(ReadNotice::missing(0, false, false, {3}), u"Page 4 of this PDF could not be read, so it is missing here."_qs);
    EXPECT_EQ(ReadNotice::missing(0, false, false, {0, 6}),
              u"Pages 1 and 7 of this PDF could not be read, so they are missing here."_qs);
    EXPECT_EQ(ReadNotice::missing(1, true, true, {1, 2, 4}),
              u"Text recognition stopped answering, so some scanned pages may be missing. Quit Lorewick, open it "
              u"again and switch to Read once more. Pages 2, 3 and 5 of this PDF could not be read, so they are "
              u"missing here."_qs);
    // Pages left out for their amount of text say so.
    EXPECT_EQ(ReadNotice::missing(0, false, false, {}, {1}),
              u"Page 2 of this PDF holds too much text to be read, so it is missing here."_qs);
    EXPECT_EQ(ReadNotice::missing(0, false, false, {3}, {1, 5}),
              u"Page 4 of this PDF could not be read, so it is missing here. Pages 2 and 6 of this PDF hold too much "
              u"text to be read, so they are missing here."_qs);
}
