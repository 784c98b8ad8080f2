/*
 * Works on the raw bytes of a written PDF, where a reply's /IRT holds a marker string until it is
 * replaced by a reference to the parent object. The first tests cover the searches this needs:
 * occurrences, the object around a position, and the object with a given /NM. The next ones cover
 * the replacement itself, which keeps the length of the data so that the byte offsets stored in
 * the file stay right. Failures are thrown as AnnotationSaver::Failure, and the last test checks
 * the texts made from them.
 */
#include <TavixAnnotate/IRTFixer.h>

#include "../TavixPDF/TestSupport.h"

#include <gtest/gtest.h>

using AnnotationSaver::Failure;

namespace {

// A marker is a prefix of 10 characters and 32 lower-case hex digits. With its parentheses it
// takes up 44 bytes, the room a reference has to fit into.
const QString markerA = QStringLiteral("tavix-irt-0123456789abcdef0123456789abcdef");
const QString markerB = QStringLiteral("tavix-irt-fedcba9876543210fedcba9876543210");

QByteArray lit(const QString &marker) { return '(' + marker.toUtf8() + ')'; }
// The spaces go in front, so "12 0 R" gets 38 of them. The reference must not be longer than 44
// bytes.
QByteArray padded(const QByteArray &reference) { return QByteArray(44 - reference.size(), ' ') + reference; }

// Returns the failure that was thrown, or nothing when the fix went through. Only Failure is
// caught, so an exception of another type still fails the test.
std::optional<Failure> fixFailure(const QByteArray &bytes, const QList<IRTFixer::Link> &links)
{
    try {
        IRTFixer::fix(bytes, links);
    } catch (const Failure &f) {
        return f;
    }
    return std::nullopt;
}

} // namespace

TEST(IRTFixer, FindsOccurrencesWithoutOverlap)
{
    // An empty needle finds nothing. The search goes on behind each hit, so "aa" in "aaaa" is
    // found at 0 and 2, but not at 1.
    struct Case {
        QByteArray needle, haystack;
        QList<qsizetype> offsets;
    };
    const Case cases[] = {
        {"", "abc", {}},
        {"abcd", "abc", {}},
        {"aa", "aaaa", {0, 2}},
        {"aa", "aaa", {0}},
        {"ab", "xabyab", {1, 4}},
        {"abc", "abc", {0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IRTFixer::find(c.needle, c.haystack), c.offsets) << c.needle.constData() << " in " << c.haystack.constData();
}

TEST(IRTFixer, FindsTheEnclosingObjectHeader)
{
    struct Case {
        QByteArray bytes;
        std::optional<QByteArray> reference; // of the object holding the "/NM" of `bytes`
    };
    // The reference is copied from the digits in the file, not rebuilt from a number, which is why
    // 0012 00 stays as written. The number must begin at the start of the data or behind white
    // space, so "x7" does not count. The zero byte is appended on its own because a string literal
    // would end at it.
    const Case cases[] = {
        {"%PDF\n12 0 obj\n<< /NM (a) >>", "12 0 R"},
        {"%PDF\n12 0 obj<< /NM (a) >>", "12 0 R"},              // "<" right behind "obj"
        {"%PDF\n12 0 objx << /NM (a) >>", std::nullopt},        // any other byte is no header
        {"%PDF\n0012 00 obj\n<< /NM (a) >>", "0012 00 R"},      // leading zeros kept
        {QByteArray("%PDF\n12 \r\n 0") + '\0' + "\t obj\f<< /NM (a) >>", "12 0 R"}, // every white space as padding
        {"7 0 obj /NM (a)", "7 0 R"},                           // the number at the start of the data
        {"x7 0 obj /NM (a)", std::nullopt},
        {"12 0obj << /NM (a)", std::nullopt},
        {"12 obj << /NM (a)", std::nullopt},
        {"obj /NM (a)", std::nullopt},
        {"%PDF\n1 0 obj\n<< >>\nendobj\n/NM (a)", std::nullopt}, // behind the end of an object
        {"endobj /NM (a)", std::nullopt},
        {"%PDF\n1 0 obj\n<< /Xendobj /NM (a) >>", "1 0 R"},      // "endobj" glued to a name is no end
        {"%PDF\n3 0 obj\n<< >>\nendobj\n4 0 obj\n<< /NM (a) >>", "4 0 R"},
    };
    for (const Case &c : cases) {
        const qsizetype nm = c.bytes.indexOf("/NM");
        // A row without /NM would give the position -1, which is a case of its own further down,
        // so the row is stopped here.
        ASSERT_GE(nm, 0);
        EXPECT_EQ(IRTFixer::enclosingObject(nm, c.bytes), c.reference) << c.bytes.constData();
    }
    // A position behind the end is cut back to the data, a negative one finds nothing, and so does
    // data shorter than the word "obj".
    EXPECT_EQ(IRTFixer::enclosingObject(100, QByteArray("5 0 obj")), QByteArray("5 0 R")); // "obj" as the last bytes
    EXPECT_EQ(IRTFixer::enclosingObject(-1, QByteArray("5 0 obj")), std::nullopt);
    EXPECT_EQ(IRTFixer::enclosingObject(0, QByteArray("ob")), std::nullopt);
}

TEST(IRTFixer, FindsTheParentByItsName)
{
    const QByteArray spaced = "%PDF\n4 0 obj\n<< /NM (p-1) >>\nendobj\n";
    const QByteArray tight = "%PDF\n4 0 obj\n<< /NM(p-1) >>\nendobj\n";
    // Two hits inside one object are still one parent. Only hits in different objects, as in the
    // next value, make the name ambiguous.
    const QByteArray both = "%PDF\n4 0 obj\n<< /NM (p-1) /X << /NM(p-1) >> >>\nendobj\n";
    const QByteArray twice = "%PDF\n4 0 obj\n<< /NM (p-1) >>\nendobj\n5 0 obj\n<< /NM(p-1) >>\nendobj\n";
    const QByteArray outside = "%PDF\n4 0 obj\n<< >>\nendobj\n/NM (p-1)\n";
    // The closing parenthesis is part of the match, so "p-1" must not be found in "p-10".
    const QByteArray longer = "%PDF\n4 0 obj\n<< /NM (p-10) >>\nendobj\n";
    EXPECT_EQ(IRTFixer::objectRef(QStringLiteral("p-1"), spaced), "4 0 R");
    EXPECT_EQ(IRTFixer::objectRef(QStringLiteral("p-1"), tight), "4 0 R");
    EXPECT_EQ(IRTFixer::objectRef(QStringLiteral("p-1"), both), "4 0 R");
    struct Case {
        QByteArray bytes;
        Failure failure;
    };
    const Case cases[] = {
        {twice, {Failure::Kind::parentAmbiguous, QStringLiteral("p-1")}},
        {outside, {Failure::Kind::parentNotFound, QStringLiteral("p-1")}},
        {longer, {Failure::Kind::parentNotFound, QStringLiteral("p-1")}},
    };
    for (const Case &c : cases) {
        try {
            IRTFixer::objectRef(QStringLiteral("p-1"), c.bytes);
            // Reached only when nothing was thrown, which would otherwise let the row pass
            // unnoticed.
            ADD_FAILURE() << c.bytes.constData();
        } catch (const Failure &f) {
            EXPECT_EQ(f, c.failure) << c.bytes.constData();
        }
    }
}

TEST(IRTFixer, PatchesMarkersInPlace)
{
    // Two replies share marker A, so one link has to patch both places. The marker follows /IRT
    // after a space, directly, or after a line break. The parent for marker B is "r1", which is
    // itself a reply, in object 13.
    const QByteArray data = "%PDF-1.7\n"
                            "12 0 obj\n<< /Subtype /Highlight /NM (parent) >>\nendobj\n"
                            "13 0 obj\n<< /Subtype /Text /IRT " + lit(markerA) + " /NM (r1) >>\nendobj\n"
                            "14 0 obj\n<< /Subtype /Text /IRT" + lit(markerA) + " >>\nendobj\n"
                            "15 0 obj\n<< /Subtype /Text /IRT\r\n" + lit(markerB) + " >>\nendobj\n";
    const QByteArray fixed = IRTFixer::fix(data, {{markerA, QStringLiteral("parent")}, {markerB, QStringLiteral("r1")}});
    // The replace calls change each occurrence, so marker A is swapped in both replies.
    QByteArray expected = data;
    expected.replace(lit(markerA), padded("12 0 R")).replace(lit(markerB), padded("13 0 R"));
    EXPECT_EQ(fixed, expected);
    EXPECT_EQ(fixed.size(), data.size());
    // Without any links the markers that are left become null, padded to the same 44 bytes, so no
    // marker string stays behind as an /IRT value.
    EXPECT_EQ(IRTFixer::fix(data, {}), QByteArray(data).replace(lit(markerA), padded("null")).replace(lit(markerB), padded("null")));
}

TEST(IRTFixer, RefusesWhatItCannotSettle)
{
    const QByteArray parent = "%PDF-1.7\n12 0 obj\n<< /NM (parent) >>\nendobj\n";
    const QByteArray reply = "13 0 obj\n<< /IRT " + lit(markerA) + " >>\nendobj\n";
    // The object number has 41 digits, and " 0 R" makes the reference 45 bytes long, one more than
    // the marker offers. The 40-digit number further down fills the 44 bytes exactly.
    const QByteArray hugeParent = "%PDF-1.7\n12345678901234567890123456789012345678901 0 obj\n<< /NM (parent) >>\nendobj\n";
    const QByteArray twoParents = parent + "16 0 obj\n<< /NM(parent) >>\nendobj\n";
    // The marker only as a comment's text or inside a stream is no link.
    const QByteArray asContents = parent + "13 0 obj\n<< /Contents " + lit(markerA) + " >>\nendobj\n";
    const QByteArray inStream = parent + "13 0 obj\n<< /Length 50 >>\nstream\n" + lit(markerA) + "\nendstream\nendobj\n";
    struct Case {
        QByteArray bytes;
        Failure failure;
    };
    // Each row lacks or spoils one thing: the marker as an /IRT value, the parent, the parent
    // being the only one of its name, or the room for the reference. The failure carries the
    // marker or the parent's name, depending on which of them is at fault.
    const Case cases[] = {
        {parent, {Failure::Kind::markerNotFound, markerA}},
        {asContents, {Failure::Kind::markerNotFound, markerA}},
        {inStream, {Failure::Kind::markerNotFound, markerA}},
        {reply, {Failure::Kind::parentNotFound, QStringLiteral("parent")}},
        {twoParents + reply, {Failure::Kind::parentAmbiguous, QStringLiteral("parent")}},
        {hugeParent + reply, {Failure::Kind::notInPlace, markerA}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fixFailure(c.bytes, {{markerA, QStringLiteral("parent")}}), c.failure) << c.bytes.constData();
    // The reference that fits exactly is written without padding.
    const QByteArray exact = "%PDF-1.7\n1234567890123456789012345678901234567890 0 obj\n<< /NM (parent) >>\nendobj\n";
    EXPECT_TRUE(IRTFixer::fix(exact + reply, {{markerA, QStringLiteral("parent")}})
                    .contains("/IRT 1234567890123456789012345678901234567890 0 R"));
}

TEST(IRTFixer, NeutralizesOnlyStaleInReplyToLiterals)
{
    // Near misses: one marker has upper-case hex digits and the other has 31 digits instead of 32.
    // Neither counts as a marker, so both must stay.
    const QByteArray upper = "(tavix-irt-0123456789ABCDEF0123456789abcdef)";
    const QByteArray shortOne = "(tavix-irt-0123456789abcdef0123456789abcde)";
    struct Case {
        QByteArray bytes;
        QByteArray after;
    };
    // Both conditions must hold: a complete marker literal, and /IRT before it with nothing but
    // white space between. A backslash in front of the parenthesis breaks the second one. The last
    // row ends in the middle of a marker and must come through unchanged.
    const Case cases[] = {
        {"<< /IRT " + lit(markerA) + " >>", "<< /IRT " + padded("null") + " >>"},
        {"<< /IRT\n\t" + lit(markerA) + ">>", "<< /IRT\n\t" + padded("null") + ">>"},
        {"<< /IRT " + upper + " >>", "<< /IRT " + upper + " >>"},
        {"<< /IRT " + shortOne + " >>", "<< /IRT " + shortOne + " >>"},
        {"<< /IRT \\" + lit(markerA) + " >>", "<< /IRT \\" + lit(markerA) + " >>"},
        // a comment whose whole text is a marker keeps its text
        {"<< /Contents " + lit(markerA) + " >>", "<< /Contents " + lit(markerA) + " >>"},
        {"<< /Contents (see \\" + lit(markerA) + "\\) here) >>", "<< /Contents (see \\" + lit(markerA) + "\\) here) >>"},
        {"stream\n" + lit(markerA) + "\nendstream", "stream\n" + lit(markerA) + "\nendstream"},
        {"/IRT " + lit(markerA).left(30), "/IRT " + lit(markerA).left(30)},
    };
    for (const Case &c : cases) {
        // The function edits its argument in place and the table is const, so each row is copied
        // first.
        QByteArray bytes = c.bytes;
        IRTFixer::neutralizeStaleMarkers(bytes);
        EXPECT_EQ(bytes, c.after) << c.bytes.constData();
    }
}

TEST(IRTFixer, TellsPlainNames)
{
    // Letters, digits and the marks - . : _ are plain; an empty name, a space, a parenthesis, a
    // slash or a letter outside ASCII is not. A plain name stands in a PDF string byte for byte,
    // which is the form objectRef looks for.
    const std::pair<QString, bool> cases[] = {
        {QString(), false},
        {QStringLiteral("a"), true},
        {QStringLiteral("0f3c-A.b:c_d"), true},
        {QStringLiteral("has space"), false},
        {QStringLiteral("paren("), false},
        {QStringLiteral("slash/"), false},
        {QStringLiteral("é"), false},
    };
    for (const auto &[text, plain] : cases)
        EXPECT_EQ(IRTFixer::isPlain(text), plain) << text.toStdString();
}

TEST(SaverFailure, DescribesEveryCase)
{
    using K = Failure::Kind;
    const QString common = QStringLiteral("The comments could not be saved safely.");
    const QString tryCopy = QStringLiteral(
        "The file on disk was not changed. Your comments are still open in this window; try Save As to keep them in a copy.");
    struct Case {
        Failure failure;
        QString description, errorDescription, recovery;
    };
    // The first five kinds put their detail into the description, while the others ignore it.
    // Signed files, PDFs with a password to open and protected replies have their own error text,
    // and the last two also have their own advice, since Save As is not what they suggest.
    const Case cases[] = {
        {{K::markerNotFound, QStringLiteral("m")}, QStringLiteral("reply marker m not found in the written file"), common, tryCopy},
        {{K::parentNotFound, QStringLiteral("n")}, QStringLiteral("no annotation with /NM n in the written file"), common, tryCopy},
        {{K::parentAmbiguous, QStringLiteral("n")}, QStringLiteral("more than one object with /NM n"), common, tryCopy},
        {{K::notInPlace, QStringLiteral("m")}, QStringLiteral("reply marker m too short for the reference"), common, tryCopy},
        {{K::verifyFailed, QStringLiteral("a marker is left")}, QStringLiteral("verification failed: a marker is left"), common, tryCopy},
        {{K::signedFile, {}}, QStringLiteral("the document is signed; saving would invalidate the signature"),
         QStringLiteral("This PDF is signed."), tryCopy},
        {{K::writeFailed, {}}, QStringLiteral("the PDF engine could not write the document"), common, tryCopy},
        {{K::passwordToOpen, {}}, QStringLiteral("the PDF needs a password to open, so the saved file cannot be checked"),
         QStringLiteral("Lorewick cannot save changes into a PDF that needs a password to open."),
         QStringLiteral("The file on disk was not changed. Your changes stay open in this window until it closes.")},
        {{K::protectedReplies, {}}, QStringLiteral("the PDF is protected, so the links between replies cannot be written"),
         QStringLiteral("Lorewick cannot save replies into a protected PDF yet."),
         QStringLiteral("The file on disk was not changed. Notes and highlights save into this file; delete the replies to save the rest.")},
    };
    for (const Case &c : cases) {
        const AnnotationSaver::FailureTexts texts = AnnotationSaver::describe(c.failure);
        EXPECT_EQ(texts.description, c.description);
        QString reason = c.description;
        // The failure reason is not listed in the table because it follows from the description:
        // the first letter in upper case and a full stop at the end.
        reason[0] = reason[0].toUpper();
        EXPECT_EQ(texts.failureReason, reason + QLatin1Char('.'));
        EXPECT_EQ(texts.errorDescription, c.errorDescription);
        EXPECT_EQ(texts.recoverySuggestion, c.recovery);
    }
}
