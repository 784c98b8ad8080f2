/*
 * Adds a highlight to an owner-protected PDF, saves it and checks that the protection comes
 * through unchanged. The bytes from before and after the save both go through qpdf, and the two
 * encryption reports must be equal. The saved bytes are then opened again to show that the new
 * annotation can be read without a password.
 */
#include "AnnotateTestSupport.h"

#include <TavixAnnotate/Annotations.h>

#include <gtest/gtest.h>

namespace {

// qpdf reads from a path, so the bytes go into a temporary directory that is deleted when the
// function returns. The file is closed before the tool runs, which flushes the bytes to disk.
QByteArray encryptionOf(const QByteArray &bytes)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("e.pdf")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const TestPdf::ToolRun run = TestPdf::runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), file.fileName()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.out;
}

} // namespace

TEST(EncryptedSave, AHighlightedOwnerProtectedFileStaysProtectedAlike)
{
    QFile file(fixture("owner-locked.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    const PdfDocument doc = PdfDocument::fromBytes(original);
    ASSERT_TRUE(doc.isEncrypted());
    ASSERT_FALSE(doc.isLocked());
    const PdfPage page = doc.page(0);
    const QRectF line = page.text().lines().first().bounds;
    PdfAnnotationObject highlight =
        Annotations::markup(doc, AnnotationKind::highlight, {line}, defaultColor(AnnotationKind::highlight),
                            QStringLiteral("Ada"), QStringLiteral("kept"), 0, testClock());
    ASSERT_TRUE(highlight.addTo(page));

    const QByteArray saved = doc.save();
    const QByteArray before = encryptionOf(original);
    EXPECT_TRUE(before.contains("R = 6")) << before.toStdString();
    EXPECT_TRUE(before.contains("extract for any purpose: not allowed")) << before.toStdString();
    // Comparing the whole report covers the permissions and the revision together, not just the
    // two lines checked above.
    EXPECT_EQ(encryptionOf(saved), before);
    EXPECT_EQ(TestPdf::qpdfCheckFaults(saved), QString());
    // The comment text must be encrypted too: finding it as plain bytes would mean the new string
    // was written in the clear.
    EXPECT_FALSE(saved.contains("kept"));

    const PdfDocument reopened = PdfDocument::fromBytes(saved);
    EXPECT_TRUE(reopened.isEncrypted());
    EXPECT_FALSE(reopened.isLocked());
    const QList<PdfAnnotation> annotations = reopenedAnnotations(saved);
    const PdfAnnotation *a = byNumber(annotations, highlight.objectNumber());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->contents, QStringLiteral("kept"));
    EXPECT_EQ(a->subtype, "Highlight");

    // The plain write is for the file layer: decrypted.
    EXPECT_FALSE(PdfDocument::fromBytes(doc.write()).isEncrypted());
}
