// The checks of the saver: signatures, protection, and the verification of a written file.
#include "AnnotationSaverSteps.h"
#include "SaverFiles.h"

#include <Foundation/Files.h>
#include <TavixAnnotate/AnnotationThreads.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QThread>

namespace AnnotationSaver {
namespace {

// The one hook shared by setFaultInjection() and injectFault(), created empty on first use.
std::function<void(Step)> &faultHook()
{
    static std::function<void(Step)> hook;
    return hook;
}

// A document the PDF library had to repair counts as a failed open, so reopen() and reopenBytes()
// accept only files that were read as they stand.
std::optional<PdfDocument> unlessRepaired(PdfDocument document)
{
    if (document.wasRepaired())
        return std::nullopt;
    return document;
}

// Signature fields with a value, down to 16 levels of /Kids; each field object is looked at once.
bool holdsSignature(const PdfObject &fields, int depth, QSet<int> &seen)
{
    // The top-level fields are depth 0, so depths 0 to 15 make up the 16 levels. Anything that is
    // not an array, such as a missing /Kids, holds nothing.
    if (depth > 15 || fields.kind() != PdfObject::Kind::array)
        return false;
    for (int i = 0, n = fields.count(); i < n; ++i) {
        const PdfObject field = fields.at(i);
        if (!field.isDictionary())
            continue;
        // Remembering object numbers stops a /Kids loop from being walked again. Objects without a
        // number are not remembered; for them only the depth limit ends the descent.
        if (const int number = field.objectNumber(); number > 0) {
            if (seen.contains(number))
                continue;
            seen.insert(number);
        }
        if (field.value("FT").name() == "Sig" && field.value("V").isDictionary())
            return true;
        if (holdsSignature(field.value("Kids"), depth + 1, seen))
            return true;
    }
    return false;
}

// Being noreturn, it lets verify() use a value straight after the check that rejects its absence.
[[noreturn]] void fail(const QString &reason) { throw Failure{Failure::Kind::verifyFailed, reason}; }

} // namespace

// None stands for both a file that fails to open and one that needed repair. A locked file can
// still be returned, which protection() relies on.
std::optional<PdfDocument> reopen(const QString &path)
{
    try {
        return unlessRepaired(PdfDocument::open(path));
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

std::optional<PdfDocument> reopenBytes(const QByteArray &bytes)
{
    try {
        return unlessRepaired(PdfDocument::fromBytes(bytes));
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

// Throws FileError, not Failure, with the path and the system's message.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    QByteArray bytes = file.readAll();
    // readAll() has no way to report an error itself, so a read that broke off would otherwise
    // pass for a complete, shorter file.
    if (file.error() != QFileDevice::NoError)
        throw FileError{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    return bytes;
}

void writeNewFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!Files::writeNewPrivate(path, bytes, &error))
        throw FileError{error};
}

void setFaultInjection(std::function<void(Step)> hook) { faultHook() = std::move(hook); }

// Does nothing unless a hook is set. Whatever the hook throws reaches the caller, as if the step
// itself had failed.
void injectFault(Step step)
{
    if (faultHook())
        faultHook()(step);
}

// Only a password needed for opening yields a notice; restricted documents give none.
std::optional<QString> notice(Protection protection)
{
    if (protection == Protection::passwordToOpen)
        return QStringLiteral("This PDF needs a password to open. Lorewick shows it once unlocked, but cannot save changes into it yet.");
    return std::nullopt;
}

// The flag is tried first as the cheap answer, and the field tree is walked only when it is not
// set.
bool isSigned(const QString &path)
{
    try {
        const PdfDocument document = PdfDocument::open(path);
        const PdfObject form = document.catalog().value("AcroForm");
        const PdfObject flags = form.value("SigFlags");
        // The lowest bit of SigFlags says that the document contains a signature; a value of 3 has
        // it set, 2 does not.
        if (flags.kind() == PdfObject::Kind::integer && (flags.toInteger() & 1))
            return true;
        QSet<int> seen;
        return holdsSignature(form.value("Fields"), 0, seen);
    } catch (const PdfFailure &) {
        // A file that cannot be opened also gives false, so this result does not tell it apart
        // from an unsigned one.
        return false;
    }
}

std::optional<Protection> protection(const PdfDocument &document)
{
    if (!document.isEncrypted())
        return std::nullopt;
    if (document.isLocked())
        return Protection::passwordToOpen;
    // A document already unlocked in memory no longer shows that it needs a password. Opening its
    // file afresh, without one, does. If there is no path or the file cannot be reopened, the
    // answer is `restricted`.
    if (!document.path().isEmpty())
        if (const std::optional<PdfDocument> file = reopen(document.path()); file && file->isEncrypted() && file->isLocked())
            return Protection::passwordToOpen;
    return Protection::restricted;
}

std::optional<QString> replyRefusal(const PdfDocument &document)
{
    if (document.isEncrypted())
        return QStringLiteral("Replies cannot be saved into a protected PDF yet.");
    return std::nullopt;
}

// Bytes that cannot be reopened pass here without complaint; verify() is the check that rejects
// them. Encrypted output without links passes as well, as long as it opens without a password.
void refuseProtected(const QByteArray &bytes, qsizetype links)
{
    const std::optional<PdfDocument> written = reopenBytes(bytes);
    if (!written || !written->isEncrypted())
        return;
    if (written->isLocked())
        throw Failure{Failure::Kind::passwordToOpen, {}};
    // Strings in an encrypted PDF are normally stored encrypted, so the literal search for markers
    // and /NM names would not find them.
    if (links > 0)
        throw Failure{Failure::Kind::protectedReplies, {}};
}

// A missing, non-string or empty /NM all count as having no name.
std::optional<QString> name(const PdfObject &annotation)
{
    const PdfObject nm = annotation.value("NM");
    if (nm.kind() != PdfObject::Kind::string || nm.text().isEmpty())
        return std::nullopt;
    return nm.text();
}

// Takes a zero-based page and passes on a one-based one. A page without a result gives an empty
// list.
QList<PdfObject> annotationsOf(const PdfDocument &document, int page)
{
    return AnnotationThreads::rawAnnots(document, page + 1).value_or(QList<PdfObject>());
}

bool isPopup(const PdfObject &annotation) { return annotation.value("Subtype").name() == "Popup"; }

// Compares the written file with the open document and throws Failure at the first difference. The
// checks go from cheap to detailed: leftover markers, opening, page count, annotations per page,
// then reply links.
void verify(const QString &file, const PdfDocument &document, const QList<int> &popups, const QList<VerifyLink> &links)
{
    injectFault(Step::verification);
    // Read once, so the marker search and the PDF engine judge the same bytes.
    const QByteArray bytes = readFile(file);
    if (bytes.contains("tavix-irt-"))
        fail(QStringLiteral("a marker is left"));
    const std::optional<PdfDocument> written = reopenBytes(bytes);
    if (!written)
        fail(QStringLiteral("the PDF engine cannot open it"));
    const int pages = document.pageCount();
    if (written->pageCount() != pages)
        fail(QStringLiteral("page count changed"));
    // The live document is read below, which must happen on the application's main thread; without
    // an application object any thread is accepted.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    QHash<QString, PdfObject> named;
    for (int i = 1; i <= pages; ++i) {
        const QList<PdfObject> raw = annotationsOf(*written, i - 1);
        const QList<PdfObject> live = annotationsOf(document, i - 1);
        // Popups are left out of the exact comparison because the written file may hold more of
        // them than expected; they get a lower bound below.
        const qsizetype expected = std::count_if(live.begin(), live.end(), [](const PdfObject &a) { return !isPopup(a); });
        const qsizetype found = std::count_if(raw.begin(), raw.end(), [](const PdfObject &a) { return !isPopup(a); });
        if (found != expected)
            fail(QStringLiteral("page %1: %2 annotations, expected %3").arg(i).arg(found).arg(expected));
        // `found` equals `expected` at this point, so the rest are popups: 5 entries with 3
        // expected leave 2.
        const qsizetype writtenPopups = raw.size() - expected;
        // A list shorter than the page count means no popups are required on the remaining pages.
        const int given = i - 1 < popups.size() ? popups[i - 1] : 0;
        if (writtenPopups < given)
            fail(QStringLiteral("page %1: %2 popups, expected at least %3").arg(i).arg(writtenPopups).arg(given));
        for (const PdfObject &a : raw)
            if (const PdfObject nm = a.value("NM"); nm.kind() == PdfObject::Kind::string)
                named.insert(nm.text(), a);
    }
    for (const VerifyLink &link : links) {
        const auto entry = named.constFind(link.reply);
        if (entry == named.constEnd())
            fail(QStringLiteral("reply %1 missing").arg(link.reply));
        // A marker that was turned into null, or is still a string, is no dictionary and fails
        // here. The parent is then identified by its name, not by its object number.
        const PdfObject parent = entry->value("IRT");
        if (!parent.isDictionary() || parent.value("NM").kind() != PdfObject::Kind::string
            || parent.value("NM").text() != link.parent)
            fail(QStringLiteral("reply %1 does not point at %2").arg(link.reply, link.parent));
    }
}

} // namespace AnnotationSaver
