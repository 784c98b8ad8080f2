// Copies through qpdf: a compressed copy and a password-protected copy, written to a file the user
// chose. The document, its file and its undo history stay as they are.

#include "CommandErrors.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"
#include "SavePanel.h"

#include <Foundation/Files.h>
#include <TavixAnnotate/AnnotationSaver.h>
#include <TavixPDF/QPDF.h>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

namespace {

// Throws FileError.
void writeCopy(const QString &to, const QByteArray &bytes)
{
    QString error;
    if (!Files::replaceAtomically(to, bytes, &error))
        throw FileError{error};
}

QString size(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace

QString TavixDocument::stem() const
{
    QString stem = QFileInfo(filePath()).completeBaseName();
    if (stem.isEmpty())
        stem = displayName();
    if (stem.isEmpty())
        stem = QStringLiteral("Untitled");
    return stem;
}

QString TavixDocument::copyName(const QString &suffix) const
{
    return stem() + QLatin1Char(' ') + suffix + QStringLiteral(".pdf");
}

std::optional<QString> TavixDocument::copyRefusal(const QString &to)
{
    if (pdf && pdf->isEncrypted())
        return QStringLiteral("This PDF is protected. Lorewick does not make compressed or protected copies of a "
                              "protected PDF yet. Nothing was written.");
    if (!filePath().isEmpty() && AnnotationSaver::isSigned(filePath()))
        return QStringLiteral("This PDF is signed. The copy would no longer carry the signature, so Lorewick does not make one.");
    if (isThisFile(to))
        return QStringLiteral("A copy cannot replace the PDF it is made from. Choose another name.");
    return std::nullopt;
}

QByteArray TavixDocument::bytesForCopy()
{
    if (!isEdited() && !filePath().isEmpty())
        return CommandErrors::readWhole(filePath());
    return AnnotationSaver::saved(model->pdf, *model->threads(), false, [](const QByteArray &bytes) { return bytes; }).first;
}

TavixDocument::Report TavixDocument::compressedCopy(const QString &to)
{
    const QString failed = QStringLiteral("The compressed copy could not be made.");
    if (const std::optional<QString> refusal = copyRefusal(to))
        return {failed, *refusal};
    try {
        if (!model)
            throw QPDF::Failure::wrongResult(QStringLiteral("no file"));
        const QByteArray bytes = bytesForCopy();
        const std::optional<QByteArray> compressed = QPDF::compress(bytes);
        if (!compressed)
            return {QStringLiteral("This PDF is already as small as Lorewick can make it."),
                    QStringLiteral("Compressing without changing any image or page did not save anything, so no copy was written.")};
        writeCopy(to, *compressed);
        const double saved = std::round(double(bytes.size() - compressed->size()) * 100.0 / double(bytes.size()));
        return {QStringLiteral("The compressed copy is saved."),
                size(bytes.size()) + QStringLiteral(" became ") + size(compressed->size()) + QStringLiteral(" (")
                    + QString::asprintf("%.0f", saved)
                    + QStringLiteral("% smaller). Every page reads as before; images were not touched.")};
    } catch (...) {
        return {failed, PageTools::describe(std::current_exception())};
    }
}

std::optional<QString> TavixDocument::protectedCopy(const QString &to, const QString &password)
{
    if (std::optional<QString> refusal = copyRefusal(to))
        return refusal;
    try {
        if (!model)
            throw QPDF::Failure::wrongResult(QStringLiteral("no file"));
        writeCopy(to, QPDF::protect(bytesForCopy(), password));
    } catch (...) {
        return PageTools::describe(std::current_exception());
    }
    return std::nullopt;
}

void TavixDocument::saveCompressedCopy()
{
    QWidget *window = sheetWindow();
    if (!model || !window)
        return;
    QFileDialog *dialog = SavePanel::make(
        window, QFileInfo(filePath()).absolutePath(), copyName(QStringLiteral("compressed")),
        QStringLiteral("The copy keeps every page and image as it is; only the way the file is stored changes."));
    SavePanel::show(dialog, this, [this](const QString &path) {
        const Report report = compressedCopy(path);
        inform(report.title, report.detail);
    });
}

void TavixDocument::saveProtectedCopy()
{
    QWidget *window = sheetWindow();
    if (!model || !window)
        return;
    QFileDialog *dialog = SavePanel::make(
        window, QFileInfo(filePath()).absolutePath(), copyName(QStringLiteral("protected")),
        QStringLiteral("The copy needs this password to open (AES-256). Lorewick does not keep it; if it is lost, "
                       "the copy cannot be opened."));
    auto *row = new QWidget(dialog);
    auto *grid = new QFormLayout(row);
    grid->setContentsMargins(20, 8, 20, 8);
    grid->setLabelAlignment(Qt::AlignRight);
    auto *first = new QLineEdit(row);
    first->setObjectName(QStringLiteral("password"));
    first->setEchoMode(QLineEdit::Password);
    first->setAccessibleName(QStringLiteral("Password"));
    first->setMinimumWidth(220);
    auto *again = new QLineEdit(row);
    again->setObjectName(QStringLiteral("again"));
    again->setEchoMode(QLineEdit::Password);
    again->setAccessibleName(QStringLiteral("Password again"));
    grid->addRow(QStringLiteral("Password:"), first);
    grid->addRow(QStringLiteral("Again:"), again);
    SavePanel::addRow(dialog, row);

    SavePanel::show(dialog, this, [this, first, again](const QString &path) {
        const QString notMade = QStringLiteral("The protected copy was not made.");
        if (first->text().isEmpty())
            inform(notMade, QStringLiteral("Type a password."));
        else if (first->text() != again->text())
            inform(notMade, QStringLiteral("The two passwords are not the same."));
        else if (const std::optional<QString> message = protectedCopy(path, first->text()))
            inform(QStringLiteral("The protected copy could not be made."), *message);
    });
}
