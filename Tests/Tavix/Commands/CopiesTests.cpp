// Copies through the real qpdf, inserted pages with undo, and the flattened copy.

#include "CommandsTestSupport.h"

#include <TavixPDF/PDFBytesFile.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRect>

#include <cmath>
#include <unistd.h>

using namespace commands;

namespace {

// Pages whose content streams are stored plain and say the same thing many times: qpdf can shrink it.
QByteArray roomy(int count)
{
    QList<QByteArray> contents;
    for (int i = 0; i < count; ++i) {
        QByteArray text;
        for (int line = 0; line < 60; ++line)
            text += "BT /F1 8 Tf 10 " + QByteArray::number(190 - 3 * line) + " Td (Page " + QByteArray(1, char('A' + i))
                    + " says the same line again and again) Tj ET\n";
        contents << text;
    }
    return makePdf(contents);
}

// Chooses `path` in the document's open panel and answers it with `pages` and the `where` choice.
void answerInsertPanel(TavixDocument *document, const QString &path, const QString &pages, int where)
{
    auto *dialog = document->windows().first()->findChild<QFileDialog *>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit *>("pages")->setText(pages);
    dialog->findChild<QComboBox *>("where")->setCurrentIndex(where);
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
    QCoreApplication::processEvents();
}

} // namespace

TEST(Copies, ACompressedCopySaysHowMuchSmallerAndAnUnshrinkableOneWritesNothing)
{
    Fixture f;
    const QString path = f.file("roomy.pdf", roomy(3));
    TavixDocument *document = f.open(path);
    const QString copy = f.folder.filePath("roomy compressed.pdf");
    const TavixDocument::Report report = document->compressedCopy(copy);
    ASSERT_EQ(report.title, "The compressed copy is saved.") << report.detail.toStdString();
    const double before = double(QFileInfo(path).size());
    const double after = double(QFileInfo(copy).size());
    const QString percent = QString::number(std::round((before - after) * 100 / before));
    EXPECT_TRUE(report.detail.contains(" (" + percent + "% smaller). Every page reads as before; images were not touched."))
        << report.detail.toStdString();
    EXPECT_EQ(letters(copy), "ABC");

    // The compressed copy itself cannot be made smaller again.
    TavixDocument *small = f.open(copy);
    const QString again = f.folder.filePath("again.pdf");
    const TavixDocument::Report second = small->compressedCopy(again);
    EXPECT_EQ(second.title, "This PDF is already as small as Lorewick can make it.");
    EXPECT_FALSE(QFileInfo::exists(again));
}

TEST(Copies, AProtectedCopyOpensOnlyWithItsPassword)
{
    Fixture f;
    const QString path = f.file("doc.pdf", lettered(2));
    TavixDocument *document = f.open(path);
    const QString copy = f.folder.filePath("doc protected.pdf");
    EXPECT_EQ(document->protectedCopy(copy, "Secret 42!"), std::nullopt);
    EXPECT_EQ(run("qpdf", {"--requires-password", copy}), 0);
    PdfDocument opened = PdfDocument::open(copy);
    EXPECT_TRUE(opened.isLocked());
    EXPECT_FALSE(opened.unlock("Secret 42"));
    EXPECT_TRUE(opened.unlock("Secret 42!"));
    EXPECT_EQ(letters(opened), "AB");

    const QString never = f.folder.filePath("never.pdf");
    EXPECT_EQ(document->protectedCopy(never, QStringLiteral("Geheimnis-ß")),
              "Use only letters A to Z, digits, spaces and punctuation from a US keyboard. "
              "Other apps may not open a PDF whose password has other characters.");
    EXPECT_FALSE(QFileInfo::exists(never));
}

TEST(Copies, TheProtectedPanelChecksItsFieldsFirst)
{
    Fixture f;
    TavixDocument *document = f.open(f.file("doc.pdf", lettered(1)));
    const struct {
        QString first, again, message;
    } cases[] = {
        {"", "", "Type a password."},
        {"one", "two", "The two passwords are not the same."},
    };
    for (const auto &c : cases) {
        document->saveProtectedCopy();
        auto *dialog = document->windows().first()->findChild<QFileDialog *>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->selectedFiles().value(0), f.folder.filePath("doc protected.pdf"));
        dialog->findChild<QLineEdit *>("password")->setText(c.first);
        dialog->findChild<QLineEdit *>("again")->setText(c.again);
        QMetaObject::invokeMethod(dialog, "accept");
        QCoreApplication::processEvents();
        QMessageBox *box = alert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "The protected copy was not made.");
        EXPECT_EQ(box->informativeText(), c.message);
        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(QFileInfo::exists(f.folder.filePath("doc protected.pdf")));
}

TEST(Copies, RefusalsComeInTheirOrder)
{
    Fixture f;
    const QString plain = f.file("plain.pdf", lettered(1));
    const QString hard = f.folder.filePath("hard.pdf");
    ASSERT_EQ(::link(QFile::encodeName(plain).constData(), QFile::encodeName(hard).constData()), 0);
    const QString soft = f.folder.filePath("soft.pdf");
    ASSERT_TRUE(QFile::link(plain, soft));
    const QString locked = f.file("locked.pdf", readAll(fixture("encrypted.pdf")));
    const QString signedFile = f.file("signed.pdf", readAll(fixture("signed.pdf")));

    const QString same = "A copy cannot replace the PDF it is made from. Choose another name.";
    const QString isSigned = "This PDF is signed. The copy would no longer carry the signature, so Lorewick does not make one.";
    TavixDocument *document = f.open(plain);
    for (const QString &target : {plain, hard, soft})
        EXPECT_EQ(document->copyRefusal(target), same) << target.toStdString();
    EXPECT_EQ(document->copyRefusal(f.folder.filePath("new.pdf")), std::nullopt);
    EXPECT_EQ(document->compressedCopy(hard).detail, same);

    // A signed file is refused before its own name is.
    TavixDocument *signedDocument = f.open(signedFile);
    EXPECT_EQ(signedDocument->copyRefusal(signedFile), isSigned);
    EXPECT_EQ(signedDocument->protectedCopy(f.folder.filePath("x.pdf"), "pw"), isSigned);
    EXPECT_FALSE(QFileInfo::exists(f.folder.filePath("x.pdf")));

    TavixDocument lockedDocument;
    lockedDocument.read(locked);
    lockedDocument.setFilePath(locked);
    EXPECT_EQ(lockedDocument.copyRefusal(locked), "This PDF is protected. Lorewick does not make compressed or protected "
                                                  "copies of a protected PDF yet. Nothing was written.");
}

TEST(InsertPages, BeforePageOneComesFirstAndUndoRestoresTheFile)
{
    Fixture f;
    const QString path = f.file("doc.pdf", lettered(2));
    const QByteArray original = readAll(path);
    // The donor says Page C, Page D and Page E.
    QByteArray donorBytes = lettered(5);
    const QString donorAll = f.file("all.pdf", donorBytes);
    const QString donor = f.folder.filePath("donor.pdf");
    ASSERT_EQ(run("qpdf", {"--empty", "--pages", donorAll, "3-5", "--", donor}), 0);

    TavixDocument *document = f.open(path);
    document->insertPagesFromFile();
    answerInsertPanel(document, donor, "", 1);
    TavixDocument *changed = f.next(0);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(letters(path), "CDEAB");
    EXPECT_EQ(changed->model->pageNumber(), 1);
    EXPECT_EQ(changed->undoManager()->undoMenuItemTitle(), "Undo Insert Pages");

    changed->insertPagesFromFile();
    answerInsertPanel(changed, donor, "3, 1", 2);
    TavixDocument *more = f.next(1);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(letters(path), "CDEABEC");
    EXPECT_EQ(more->model->pageNumber(), 6);

    more->undoManager()->undo();
    TavixDocument *undone = f.next(2);
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(letters(path), "CDEAB");
}

TEST(InsertPages, ALockedOrUnreadableDonorAndABadListAreRefused)
{
    Fixture f;
    const QString path = f.file("doc.pdf", lettered(2));
    const QByteArray original = readAll(path);
    const QString two = f.file("two.pdf", lettered(2));
    const struct {
        QString donor, pages, title, text;
    } cases[] = {
        {fixture("encrypted.pdf"), "", "The pages could not be inserted.",
         "The other PDF needs a password to open. Lorewick cannot insert pages from a protected PDF yet."},
        {fixture("not-a-pdf.pdf"), "", "The pages could not be inserted.", "That file could not be read as a PDF."},
        {two, "3", "Those are not pages of the other PDF.",
         "Type page numbers from 1 to 2, such as 1-3, 7, each page once, or leave the field empty for all."},
        {two, " , ", "Those are not pages of the other PDF.",
         "Type page numbers from 1 to 2, such as 1-3, 7, each page once, or leave the field empty for all."},
    };
    TavixDocument *document = f.open(path);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pages.toStdString());
        document->insertPagesFromFile();
        answerInsertPanel(document, c.donor, c.pages, 0);
        QMessageBox *box = alert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.title);
        EXPECT_EQ(box->informativeText(), c.text);
        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(readAll(path), original);
    EXPECT_EQ(f.reopens, 0);
}

TEST(FlattenedCopy, HasNoFormAndRendersLikeTheOriginal)
{
    Fixture f;
    const QString path = f.file("form.pdf", readAll(fixture("PDFFile/form-flatten.pdf")));
    TavixDocument *document = f.open(path);
    const QString copy = f.folder.filePath("form flattened.pdf");
    EXPECT_EQ(document->flattenedCopy(copy), std::nullopt);
    QByteArray json;
    ASSERT_EQ(run("qpdf", {"--json", copy}, &json), 0);
    EXPECT_FALSE(json.contains("/AcroForm"));
    EXPECT_FALSE(json.contains("/Widget"));
    // Drawn at 72 dpi, one pixel a point: the same page, but for the push button, which is no value
    // and leaves with the form.
    const QString ppm = f.folder.filePath("page");
    ASSERT_EQ(run("pdftoppm", {"-r", "72", "-gray", "-f", "1", "-l", "1", path, ppm + "-a"}), 0);
    ASSERT_EQ(run("pdftoppm", {"-r", "72", "-gray", "-f", "1", "-l", "1", copy, ppm + "-b"}), 0);
    const QStringList drawn = QDir(f.folder.path()).entryList({"page-*.pgm"});
    ASSERT_EQ(drawn.size(), 2);
    const QByteArray a = readAll(f.folder.filePath(drawn[0]));
    const QByteArray b = readAll(f.folder.filePath(drawn[1]));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_TRUE(a.startsWith("P5\n300 300\n255\n"));
    const qsizetype header = a.size() - 300 * 300;
    const QRect button(148, 300 - 132, 104, 34);
    int differing = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const qsizetype i = header + y * 300 + x;
            if (!button.contains(x, y))
                differing += std::abs(int(uchar(a[i])) - int(uchar(b[i]))) > 64;
        }
    EXPECT_LT(differing, 20) << "pixels that differ much outside the push button";
    int buttonDark = 0;
    for (int y = button.top() + 4; y < button.bottom() - 4; ++y)
        buttonDark += uchar(a[header + y * 300 + 200]) < 200 && uchar(b[header + y * 300 + 200]) > 200;
    EXPECT_GT(buttonDark, 10) << "the push button is gone";

    // The document's own file is refused like the other copies.
    EXPECT_EQ(document->flattenedCopy(path), "A copy cannot replace the PDF it is made from. Choose another name.");
    // A file without a form.
    TavixDocument *plain = f.open(f.file("plain.pdf", lettered(1)));
    EXPECT_EQ(plain->flattenedCopy(f.folder.filePath("x.pdf")), "This PDF has no form fields to flatten.");
}

TEST(FlattenedCopy, ACheckedBoxWithoutItsDrawingWritesNothing)
{
    const QByteArray off = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << >> /Length 23 >>\n"
                           "stream\n0 0 0 RG 0 0 10 10 re S\nendstream";
    const QByteArray bytes = PDFBytes::file({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /P 3 0 R /Rect [10 10 20 20] /FT /Btn /T (agree) /V /Yes /AS /Yes "
        "/AP << /N << /Off 5 0 R >> >> >>",
        off,
    });
    Fixture f;
    TavixDocument *document = f.open(f.file("box.pdf", bytes));
    const QString copy = f.folder.filePath("box flattened.pdf");
    EXPECT_EQ(document->flattenedCopy(copy), "The field \"agree\" is filled in, but the PDF holds no drawing of it to "
                                             "put on the page. Nothing was written.");
    EXPECT_FALSE(QFileInfo::exists(copy));
}
