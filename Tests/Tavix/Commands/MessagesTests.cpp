// The sentences of the document commands' failures, the alert that shows them, and the test that
// tells whether a chosen file is the document's own.

#include "Commands/CommandErrors.h"
#include "Commands/PageTools.h"
#include "Commands/QPDFTools.h"
#include "Commands/TextRecognition.h"
#include "Document/TavixDocument.h"

#include <Pdf/PdfFailure.h>
#include <TavixAnnotate/AnnotationSaverFailure.h>
#include <TavixPDF/PDFBytesFailure.h>
#include <TavixPDF/PageTreePlan.h>
#include <TavixPDF/QPDF.h>
#include <TavixPDF/TextLayerRecognition.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

template <typename E>
std::exception_ptr error(const E &e)
{
    return std::make_exception_ptr(e);
}

const QString cannotChange = QStringLiteral("Lorewick cannot change the pages of this PDF (%1). The file was not changed.");
const QString couldNotAdd = QStringLiteral("Lorewick could not add text to this PDF (%1). The file was not changed.");

} // namespace

TEST(PageToolsDescribe, WordsEachKindOfFailure)
{
    using PT = PageTree::Failure;
    using PB = PDFBytes::Failure;
    const QString protectedPDF = QStringLiteral("Lorewick cannot change the pages of a protected PDF. The file was not changed.");
    const struct {
        std::exception_ptr error;
        QString expected;
    } cases[] = {
        {error(AnnotationSaver::Failure{AnnotationSaver::Failure::Kind::passwordToOpen, {}}), protectedPDF},
        {error(AnnotationSaver::Failure{AnnotationSaver::Failure::Kind::protectedReplies, {}}), protectedPDF},
        {error(AnnotationSaver::Failure{AnnotationSaver::Failure::Kind::verifyFailed, "page 2 differs"}),
         "verification failed: page 2 differs"},
        {error(QPDF::Failure::timedOut()), "qpdf took more than five minutes and was stopped. Nothing was written."},
        {error(PT::noSuchPage(4)), cannotChange.arg("noSuchPage(4)")},
        {error(PT::pageUsedTwice(0)), cannotChange.arg("pageUsedTwice(0)")},
        {error(PT::pageChanged(2)), cannotChange.arg("pageChanged(2)")},
        {error(PT::noPagesLeft()), cannotChange.arg("noPagesLeft")},
        {error(PT::badSize()), cannotChange.arg("badSize")},
        {error(PT::wrongPageCount()), cannotChange.arg("wrongPageCount")},
        {error(PT::outlineChanged()), cannotChange.arg("outlineChanged")},
        {error(PB::missing("Pages")), cannotChange.arg("missing(\"Pages\")")},
        {error(PB::badSyntax(340)), cannotChange.arg("badSyntax(340)")},
        {error(PB::hasEarlierUpdate()), cannotChange.arg("hasEarlierUpdate")},
        {error(FileError{"cannot write /x/y.pdf: No space left on device"}), "cannot write /x/y.pdf: No space left on device"},
        {error(PdfFailure{PdfFailure::Kind::writeFailed}), "The PDF engine could not write the document."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PageTools::describe(c.error), c.expected);
}

TEST(QPDFToolsDescribe, WordsEachCaseWithQpdfsFirstLine)
{
    using F = QPDF::Failure;
    const struct {
        F failure;
        QString expected;
    } cases[] = {
        {F::failed(2, "\n\nqpdf: in.pdf: not a PDF\nmore\n"), "qpdf stopped with an error (2): qpdf: in.pdf: not a PDF. Nothing was written."},
        {F::failed(2, "\n\n"), "qpdf stopped with an error (2): . Nothing was written."},
        {F::failed(-1, ""), "qpdf stopped with an error (-1). Nothing was written."},
        {F::wrongResult("no such page"), "The result did not check out (no such page). Nothing was written."},
        {F::missing(), "The qpdf program is missing. Install the qpdf package. Nothing was written."},
        {F::isProtected(), "The other PDF needs a password to open. Lorewick cannot insert pages from a protected PDF yet."},
        {F::timedOut(), "qpdf took more than five minutes and was stopped. Nothing was written."},
        {F::passwordNotASCII(), "Use only letters A to Z, digits, spaces and punctuation from a US keyboard. "
                                "Other apps may not open a PDF whose password has other characters."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QPDFTools::describe(c.failure), c.expected);
}

TEST(TextRecognitionDescribe, WordsLayerFailuresAndStalls)
{
    using TL = TextLayer::Failure;
    using K = TL::Kind;
    const struct {
        std::exception_ptr error;
        QString expected;
    } cases[] = {
        {error(TL{K::annotationsChanged, 3, {}}), couldNotAdd.arg("annotationsChanged(page: 3)")},
        {error(TL{K::noText, 2, {}}), couldNotAdd.arg("noText(page: 2)")},
        {error(TL{K::overlayShape, -1, "two \"Do\""}), couldNotAdd.arg("overlayShape(\"two \\\"Do\\\"\")")},
        {error(TL{K::unreadable, -1, {}}), couldNotAdd.arg("unreadable")},
        {error(TL{K::pageCountChanged, -1, {}}), couldNotAdd.arg("pageCountChanged")},
        {error(TL{K::notAPrefix, -1, {}}), couldNotAdd.arg("notAPrefix")},
        {error(PDFBytes::Failure::encrypted()), couldNotAdd.arg("encrypted")},
        {error(AnnotationSaver::Failure{AnnotationSaver::Failure::Kind::signedFile, {}}),
         "the document is signed; saving would invalidate the signature"},
        {error(FileError{"cannot read /a.pdf"}), "cannot read /a.pdf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextRecognition::describe(c.error), c.expected);
    // Recognition has not stalled for good in this process: trying once more may help.
    ASSERT_FALSE(TextLayer::recognitionStalled());
    EXPECT_EQ(TextRecognition::describe(error(TL{K::stalled, -1, {}})),
              "Text recognition stopped answering. The file was not changed. Try once more.");
}

TEST(TavixDocument, IsThisFileByIdentityThenByResolvedPath)
{
    QTemporaryDir folder;
    const QString own = folder.filePath("own.pdf");
    QFile(own).open(QIODevice::WriteOnly);
    const QString other = folder.filePath("other.pdf");
    QFile(other).open(QIODevice::WriteOnly);
    const QString hard = folder.filePath("hard.pdf");
    ASSERT_EQ(::link(QFile::encodeName(own).constData(), QFile::encodeName(hard).constData()), 0);
    const QString soft = folder.filePath("soft.pdf");
    ASSERT_TRUE(QFile::link(own, soft));
    ASSERT_TRUE(QFile::link(folder.path(), folder.filePath("here")));
    ASSERT_TRUE(QFile::link(own, folder.filePath("dangling-later.pdf")));

    TavixDocument document;
    EXPECT_FALSE(document.isThisFile(own)) << "a document without a file";
    document.setFilePath(own);
    const struct {
        QString path;
        bool same;
    } cases[] = {
        {own, true},
        {folder.path() + "/./sub/../own.pdf", true},
        {hard, true},
        {soft, true},
        {folder.filePath("here/own.pdf"), true},
        {other, false},
        {folder.filePath("new.pdf"), false},
        {folder.filePath("here/new.pdf"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(document.isThisFile(c.path), c.same) << c.path.toStdString();

    // Once the file is gone, only the paths are compared.
    QFile::remove(hard);
    QFile::remove(own);
    EXPECT_TRUE(document.isThisFile(folder.filePath("here/own.pdf")));
    EXPECT_FALSE(document.isThisFile(other));
}

TEST(TavixDocument, InformWithoutAWindowIsApplicationModal)
{
    TavixDocument document;
    document.inform("The pages could not be changed.", "No file to work on.");
    QMessageBox *shown = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            shown = box;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), "The pages could not be changed.");
    EXPECT_EQ(shown->informativeText(), "No file to work on.");
    EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);
    shown->close();
}
