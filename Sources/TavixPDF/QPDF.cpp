#include "QPDF.h"

#include "PageTreeLabels.h"
#include "PageTreeOutline.h"
#include "PageTreePlan.h"

#include <Foundation/Files.h>
#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace QPDF {

namespace {

// AES-256 reads at most this many bytes of a password.
constexpr qsizetype passwordLimit = 127;

QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

PrivateTempDir privateFolder()
{
    QString error;
    auto folder = PrivateTempDir::create(&error);
    if (!folder)
        throw Failure::failed(-1, error);
    return std::move(*folder);
}

// Created new with mode 0600, so that no one else ever reads a password in it.
bool writePrivately(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(Files::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return ::close(fd) == 0 && done == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a job that reads `input` from "name" and writes "out.pdf" in a private folder; answers
// what qpdf wrote.
QByteArray inFolder(const QString &name, const QByteArray &input, QJsonObject job)
{
    const PrivateTempDir folder = privateFolder();
    const QString in = folder.filePath(name);
    if (!writePrivately(in, input))
        throw Failure::failed(-1, QStringLiteral("could not write %1").arg(in));
    job.insert(QStringLiteral("inputFile"), in);
    job.insert(QStringLiteral("outputFile"), folder.filePath(QStringLiteral("out.pdf")));
    run(job, jobTimeout);
    return readFile(folder.filePath(QStringLiteral("out.pdf")));
}

std::optional<PdfDocument> openBytes(const QByteArray &bytes)
{
    try {
        PdfDocument document = PdfDocument::fromBytes(bytes);
        if (document.wasRepaired())
            return std::nullopt;
        return document;
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

bool closeBoxes(const QRectF &a, const QRectF &b)
{
    return std::abs(a.left() - b.left()) < 0.001 && std::abs(a.top() - b.top()) < 0.001
        && std::abs(a.width() - b.width()) < 0.001 && std::abs(a.height() - b.height()) < 0.001;
}

// A password that differs from `password` within the part that AES-256 reads.
QString wrongPassword(const QString &password)
{
    if (password.size() < passwordLimit)
        return password + u'x';
    QString wrong = password.left(passwordLimit);
    wrong[passwordLimit - 1] = wrong[passwordLimit - 1] == u'x' ? u'y' : u'x';
    return wrong;
}

} // namespace

std::optional<QString> helper()
{
    const QString configured = qEnvironmentVariable("LW_QPDF");
    if (!configured.isEmpty()) {
        const QFileInfo info(configured);
        if (info.isFile() && info.isExecutable())
            return configured;
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

void run(QJsonObject job, double timeout, double grace)
{
    const auto program = helper();
    if (!program)
        throw Failure::missing();
    const PrivateTempDir folder = privateFolder();
    job.insert(QStringLiteral("noWarn"), QString());
    const QString jobPath = folder.filePath(QStringLiteral("job.json"));
    if (!writePrivately(jobPath, QJsonDocument(job).toJson(QJsonDocument::Compact)))
        throw Failure::failed(-1, QStringLiteral("could not write the job file"));
    const QString errorPath = folder.filePath(QStringLiteral("stderr.txt"));
    if (!writePrivately(errorPath, {}))
        throw Failure::failed(-1, QStringLiteral("could not write %1").arg(errorPath));

    QProcess process;
    process.setProgram(*program);
    process.setArguments({QStringLiteral("--job-json-file=") + jobPath});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(errorPath);
    process.start();
    if (!process.waitForStarted())
        throw Failure::failed(-1, QStringLiteral("could not start %1").arg(*program));
    const auto milliseconds = [](double seconds) { return int(std::clamp(seconds, 0.0, 2e6) * 1000); };
    if (!process.waitForFinished(milliseconds(timeout)) && process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(milliseconds(grace)) && process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(-1);
        }
        throw Failure::timedOut();
    }
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (code == 0 || code == 3)
        return;
    const QString message = QString::fromUtf8(readFile(errorPath));
    if (message.contains(QStringLiteral("invalid password")))
        throw Failure::isProtected();
    throw Failure::failed(code, message.trimmed());
}

QByteArray insert(const QByteArray &bytes, const QString &donor, const QList<int> &pages, int at)
{
    int donorCount = 0;
    try {
        const PdfDocument other = PdfDocument::open(donor);
        if (other.isLocked())
            throw Failure::isProtected();
        donorCount = other.pageCount();
    } catch (const PdfFailure &) {
        throw Failure::wrongResult(QStringLiteral("the other file is not a PDF"));
    }
    const auto current = openBytes(bytes);
    if (!current)
        throw Failure::wrongResult(QStringLiteral("this PDF could not be read"));
    const int count = current->pageCount();
    const bool pagesOk = std::all_of(pages.begin(), pages.end(), [&](int p) { return p >= 0 && p < donorCount; });
    if (pages.isEmpty() || !pagesOk || at < 0 || at > count)
        throw Failure::wrongResult(QStringLiteral("no such page"));

    QStringList chosen;
    for (int p : pages)
        chosen.append(QString::number(p + 1));
    const auto group = [](const QString &file, const QString &range) {
        return QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("range"), range}};
    };
    QJsonArray groups;
    if (at >= 1)
        groups.append(group(QStringLiteral("."), QStringLiteral("1-") + QString::number(at)));
    groups.append(group(QFileInfo(donor).absoluteFilePath(), chosen.join(u',')));
    if (at < count)
        groups.append(group(QStringLiteral("."), QString::number(at + 1) + QStringLiteral("-z")));
    return inFolder(QStringLiteral("base.pdf"), bytes, {{QStringLiteral("pages"), groups}});
}

void verifyInsert(const QByteArray &result, const QByteArray &base, const QString &donor, const QList<int> &pages, int at)
{
    const auto before = openBytes(base);
    const auto after = openBytes(result);
    std::optional<PdfDocument> other;
    try {
        other = PdfDocument::open(donor);
    } catch (const PdfFailure &) {
    }
    if (!before || !after || !other)
        throw PageTree::Failure::wrongPageCount();
    const int oldCount = before->pageCount();
    if (after->pageCount() != oldCount + pages.size())
        throw PageTree::Failure::wrongPageCount();

    QStringList oldLabels, newLabels;
    try {
        oldLabels = before->pageLabels();
        newLabels = after->pageLabels();
    } catch (const PdfFailure &) {
        throw PageTree::Failure::wrongPageCount();
    }
    const bool compareLabels = !PageTree::plain(oldLabels);

    QList<PageTree::Item> plan;
    for (int i = 0; i < oldCount; ++i)
        plan.append(PageTree::Item::existing(i));
    for (qsizetype k = 0; k < pages.size(); ++k)
        plan.insert(at + k, PageTree::Item::blank(0, 0));

    for (int i = 0; i < plan.size(); ++i) {
        const PageTree::Item &item = plan[i];
        bool ok = false;
        try {
            if (item.kind == PageTree::Item::Kind::Existing) {
                ok = same(after->page(i), before->page(int(item.index)))
                    && (!compareLabels || newLabels.value(i) == oldLabels.value(int(item.index)));
            } else {
                ok = same(after->page(i), other->page(pages[i - at]));
            }
        } catch (const PdfFailure &) {
            ok = false;
        }
        if (!ok)
            throw PageTree::Failure::pageChanged(i);
    }
    PageTree::verifyOutline(*after, *before, plan);
}

std::optional<QByteArray> compress(const QByteArray &bytes)
{
    const QByteArray result = inFolder(QStringLiteral("in.pdf"), bytes,
                                       {{QStringLiteral("objectStreams"), QStringLiteral("generate")},
                                        {QStringLiteral("compressStreams"), QStringLiteral("y")},
                                        {QStringLiteral("recompressFlate"), QString()},
                                        {QStringLiteral("compressionLevel"), QStringLiteral("9")}});
    if (result.size() >= bytes.size())
        return std::nullopt;
    verifySame(result, bytes, std::nullopt);
    return result;
}

QByteArray protect(const QByteArray &bytes, const QString &password)
{
    if (password.isEmpty())
        throw Failure::wrongResult(QStringLiteral("no password"));
    for (const char32_t c : password.toUcs4())
        if (c < 0x20 || c > 0x7E)
            throw Failure::passwordNotASCII();

    // Used once and never shown: nobody can lift the protection with it later.
    const QString owner = uuid() + uuid();
    // AES-256 reads only the first 127 bytes of a password. Handed a longer one, qpdf makes a file
    // that no password opens; cut here, the whole typed password opens it, as readers cut it too.
    const QJsonObject encrypt = {{QStringLiteral("userPassword"), password.left(passwordLimit)},
                                 {QStringLiteral("ownerPassword"), owner},
                                 {QStringLiteral("256bit"), QJsonObject()}};
    const QByteArray result = inFolder(QStringLiteral("in.pdf"), bytes, {{QStringLiteral("encrypt"), encrypt}});

    auto copy = openBytes(result);
    if (!copy || !copy->isEncrypted() || !copy->isLocked())
        throw Failure::wrongResult(QStringLiteral("the copy opens without the password"));
    if (copy->unlock(wrongPassword(password)) || !copy->isLocked())
        throw Failure::wrongResult(QStringLiteral("the copy opens with a wrong password"));
    verifySame(result, bytes, password);
    return result;
}

bool same(const PdfPage &a, const PdfPage &b)
{
    return a.text().string() == b.text().string() && a.rotation() == b.rotation()
        && closeBoxes(a.mediaBox(), b.mediaBox()) && closeBoxes(a.cropBox(), b.cropBox())
        && a.annotations().size() == b.annotations().size();
}

void verifySame(const QByteArray &copyBytes, const QByteArray &sourceBytes, const std::optional<QString> &password)
{
    const auto source = openBytes(sourceBytes);
    auto copy = openBytes(copyBytes);
    if (!source || !copy)
        throw PageTree::Failure::wrongPageCount();
    if (password && (!copy->unlock(*password) || copy->isLocked()))
        throw Failure::wrongResult(QStringLiteral("the password does not open the copy"));
    const int count = source->pageCount();
    if (copy->pageCount() != count)
        throw PageTree::Failure::wrongPageCount();
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        try {
            ok = same(copy->page(i), source->page(i));
        } catch (const PdfFailure &) {
        }
        if (!ok)
            throw PageTree::Failure::pageChanged(i);
    }
}

} // namespace QPDF
