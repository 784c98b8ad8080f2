#include "AnnotateTestSupport.h"

#include <TavixAnnotate/AnnotationSaverSteps.h>

#include <Pdf/PdfForms.h>

#include <gtest/gtest.h>

using AnnotationSaver::Failure;
using AnnotationSaver::Protection;

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray fixtureBytes(const char *name)
{
    QFile file(fixture(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// One page; extra objects are numbered from 5 on.
QByteArray onePage(const QByteArray &catalogExtra, const QList<QByteArray> &extra, const QByteArray &pageExtra = {})
{
    return makePdf({"BT /F1 12 Tf 20 100 Td (Form) Tj ET"}, catalogExtra, pageExtra, extra);
}

// A chain of fields 5, 6 … each the only kid of the one before; the last is a signature with a value.
QByteArray signatureAtDepth(int depth)
{
    QList<QByteArray> fields;
    for (int d = 0; d < depth; ++d)
        fields << "<< /T (f" + QByteArray::number(d) + ") /Kids [" + QByteArray::number(6 + d) + " 0 R] >>";
    fields << "<< /T (sig) /FT /Sig /V << /Type /Sig >> >>";
    return onePage("/AcroForm << /Fields [5 0 R] >>", fields);
}

// Seventeen levels of fields, each naming the next forty times; nothing signed at the bottom.
QByteArray repeatedKids()
{
    QList<QByteArray> fields;
    for (int d = 0; d < 17; ++d) {
        QByteArray kids;
        for (int k = 0; k < 40; ++k)
            kids += QByteArray::number(6 + d) + " 0 R ";
        fields << "<< /T (f" + QByteArray::number(d) + ") /Kids [" + kids + "] >>";
    }
    fields << "<< /T (plain) /FT /Tx /V (x) >>";
    return onePage("/AcroForm << /Fields [5 0 R] >>", fields);
}

std::optional<Failure> refusal(const QByteArray &bytes, qsizetype links)
{
    try {
        AnnotationSaver::refuseProtected(bytes, links);
    } catch (const Failure &f) {
        return f;
    }
    return std::nullopt;
}

std::optional<QString> verifyFailure(const QString &file, const PdfDocument &document, const QList<int> &popups,
                                     const QList<AnnotationSaver::VerifyLink> &links)
{
    try {
        AnnotationSaver::verify(file, document, popups, links);
    } catch (const Failure &f) {
        EXPECT_EQ(f.kind, Failure::Kind::verifyFailed);
        return f.text;
    }
    return std::nullopt;
}

} // namespace

TEST(SaverChecks, TellsSignedFiles)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
        bool isSigned;
    };
    const Case cases[] = {
        {"flags", onePage("/AcroForm << /Fields [] /SigFlags 3 >>", {}), true},
        {"append-only flag", onePage("/AcroForm << /Fields [] /SigFlags 2 >>", {}), false},
        {"real flags", onePage("/AcroForm << /Fields [] /SigFlags 1.0 >>", {}), false},
        {"top field", signatureAtDepth(0), true},
        {"deepest looked at", signatureAtDepth(15), true},
        {"too deep", signatureAtDepth(16), false},
        {"empty signature", onePage("/AcroForm << /Fields [5 0 R] >>", {"<< /T (sig) /FT /Sig >>"}), false},
        {"looping kids", onePage("/AcroForm << /Fields [5 0 R] >>", {"<< /T (a) /Kids [6 0 R] >>", "<< /T (b) /Kids [5 0 R] >>"}), false},
        {"kids named again and again", repeatedKids(), false},
        {"no form", onePage({}, {}), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AnnotationSaver::isSigned(writeFile(dir, QString::fromLatin1(c.name) + ".pdf", c.bytes)), c.isSigned) << c.name;
    EXPECT_TRUE(AnnotationSaver::isSigned(fixture("signed.pdf")));
    EXPECT_FALSE(AnnotationSaver::isSigned(fixture("not-a-pdf.pdf")));
    EXPECT_FALSE(AnnotationSaver::isSigned(dir.filePath("missing.pdf")));
}

TEST(SaverChecks, TellsProtection)
{
    const PdfDocument locked = openFixture("encrypted.pdf");
    PdfDocument unlocked = openFixture("encrypted.pdf");
    ASSERT_TRUE(unlocked.unlock(QStringLiteral("secret")));
    PdfDocument unlockedBytes = PdfDocument::fromBytes(fixtureBytes("encrypted.pdf"));
    ASSERT_TRUE(unlockedBytes.unlock(QStringLiteral("secret")));
    struct Case {
        const char *name;
        PdfDocument document;
        std::optional<Protection> protection;
    };
    const Case cases[] = {
        {"plain", openFixture("one-column.pdf"), std::nullopt},
        {"locked", locked, Protection::passwordToOpen},
        {"unlocked, its file needs the password", unlocked, Protection::passwordToOpen},
        {"unlocked, no file", unlockedBytes, Protection::restricted},
        {"owner password only", openFixture("owner-locked.pdf"), Protection::restricted},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AnnotationSaver::protection(c.document), c.protection) << c.name;
        EXPECT_EQ(AnnotationSaver::replyRefusal(c.document).has_value(), c.protection.has_value()) << c.name;
    }
    EXPECT_EQ(AnnotationSaver::replyRefusal(locked), QStringLiteral("Replies cannot be saved into a protected PDF yet."));
    EXPECT_EQ(AnnotationSaver::notice(Protection::passwordToOpen),
              QStringLiteral("This PDF needs a password to open. Lorewick shows it once unlocked, but cannot save changes into it yet."));
    EXPECT_EQ(AnnotationSaver::notice(Protection::restricted), std::nullopt);
}

TEST(SaverChecks, RefusesProtectedBytes)
{
    const QByteArray userPassword = fixtureBytes("encrypted.pdf");
    const QByteArray ownerOnly = fixtureBytes("owner-locked.pdf");
    const QByteArray plain = fixtureBytes("one-column.pdf");
    EXPECT_EQ(refusal(userPassword, 0), (Failure{Failure::Kind::passwordToOpen, {}}));
    EXPECT_EQ(refusal(ownerOnly, 1), (Failure{Failure::Kind::protectedReplies, {}}));
    EXPECT_EQ(refusal(ownerOnly, 0), std::nullopt);
    EXPECT_EQ(refusal(plain, 3), std::nullopt);
    EXPECT_EQ(refusal("not a pdf", 3), std::nullopt);
}

TEST(SaverChecks, VerifiesTheWrittenFile)
{
    QTemporaryDir dir;
    const PdfDocument doc = openFixture("annotations.pdf");
    const QByteArray bytes = doc.save();
    const QString good = writeFile(dir, QStringLiteral("good.pdf"), bytes);
    const QList<PdfAnnotation> annotations = doc.page(0).annotations();
    // The fixture's reply "reply-1" answers "highlight-1".
    EXPECT_EQ(verifyFailure(good, doc, {1}, {{QStringLiteral("reply-1"), QStringLiteral("highlight-1")}}), std::nullopt);

    QByteArray marked = bytes;
    marked.replace("note-1", "tavix-irt-");
    struct Case {
        const char *name;
        QString file;
        QList<int> popups;
        QList<AnnotationSaver::VerifyLink> links;
        QString reason;
    };
    const Case cases[] = {
        {"marker", writeFile(dir, QStringLiteral("marker.pdf"), marked), {}, {}, QStringLiteral("a marker is left")},
        {"not a pdf", fixture("not-a-pdf.pdf"), {}, {}, QStringLiteral("the PDF engine cannot open it")},
        {"rebuilt on opening", fixture("damaged.pdf"), {}, {}, QStringLiteral("the PDF engine cannot open it")},
        {"pages", fixture("labels-outline.pdf"), {}, {}, QStringLiteral("page count changed")},
        {"annotations", fixture("one-column.pdf"), {}, {},
         QStringLiteral("page 1: 0 annotations, expected %1").arg(annotations.size() - 1)},
        {"popups", good, {2}, {}, QStringLiteral("page 1: 1 popups, expected at least 2")},
        {"missing reply", good, {1}, {{QStringLiteral("reply-2"), QStringLiteral("highlight-1")}},
         QStringLiteral("reply reply-2 missing")},
        {"other parent", good, {1}, {{QStringLiteral("reply-1"), QStringLiteral("note-1")}},
         QStringLiteral("reply reply-1 does not point at note-1")},
        {"no parent", good, {1}, {{QStringLiteral("note-1"), QStringLiteral("highlight-1")}},
         QStringLiteral("reply note-1 does not point at highlight-1")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(verifyFailure(c.file, doc, c.popups, c.links), c.reason) << c.name;
    EXPECT_THROW(AnnotationSaver::verify(dir.filePath(QStringLiteral("missing.pdf")), doc, {}, {}), AnnotationSaver::FileError);
}

TEST(SaverChecks, RedrawsChangedListBoxes)
{
    QTemporaryDir dir;
    const QByteArray raw = onePage("/AcroForm << /Fields [5 0 R] /DA (/F1 0 Tf 0 g) >>",
                                   {"<< /Type /Annot /Subtype /Widget /FT /Ch /T (fruit) /Opt [(apple) (pear) (plum)] /V (pear)"
                                    " /Rect [20 20 120 80] /DA (/F1 10 Tf 0 g) /P 3 0 R >>"},
                                   "/Annots [5 0 R]");
    const QString path = writeFile(dir, QStringLiteral("list.pdf"), raw);
    const PdfDocument doc = PdfDocument::open(path);
    ASSERT_EQ(doc.page(0).widgets().size(), 1);
    ASSERT_EQ(doc.page(0).widgets()[0].type, PdfWidget::Type::listBox);
    EXPECT_TRUE(AnnotationSaver::changedLists(doc).isEmpty());
    EXPECT_TRUE(AnnotationSaver::changedLists(PdfDocument::fromBytes(raw)).isEmpty()); // no file to compare with

    ASSERT_FALSE(PdfForms::setValue(doc.page(0), 5, QStringLiteral("plum")).isEmpty());
    EXPECT_EQ(AnnotationSaver::changedLists(doc), QSet<int>{5});
    // Without its drawing the list box is written bare, unless it is drawn anew.
    PdfAnnotationObject(doc, 5).remove("AP");
    const std::optional<QByteArray> bare = AnnotationSaver::plainWrite(doc, {});
    ASSERT_TRUE(bare);
    EXPECT_FALSE(PdfDocument::fromBytes(*bare).object(5).contains("AP"));
    const std::optional<QByteArray> written = AnnotationSaver::plainWrite(doc, {5});
    ASSERT_TRUE(written);
    const PdfDocument reopened = PdfDocument::fromBytes(*written);
    EXPECT_EQ(reopened.page(0).widgets()[0].value, QStringLiteral("plum"));
    EXPECT_TRUE(reopened.object(5).value("AP").value("N").isDictionary());
}

TEST(SaverChecks, ReadsEachButtonsOwnState)
{
    const QList<FormRepair::Live> live = AnnotationSaver::buttons(PdfDocument::open(fixture("PDFFile/form-fields.pdf")));
    // The check box is on; of the radio group sharing /V B only the second kid is; the push button is off.
    const QList<FormRepair::Live> expected = {
        {0, {72, 600, 92, 620}, true},
        {0, {72, 500, 92, 520}, false},
        {0, {100, 500, 120, 520}, true},
        {0, {72, 400, 172, 430}, false},
    };
    EXPECT_EQ(live, expected);
}
