#include "CommandErrors.h"

#include <Pdf/PdfFailure.h>
#include <TavixAnnotate/AnnotationSaverFailure.h>

#include <QFile>

namespace CommandErrors {

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        throw FileError{QStringLiteral("The file “%1” could not be read.").arg(path)};
    return bytes;
}

QString localizedDescription(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FileError &failure) {
        return failure.description;
    } catch (const AnnotationSaver::Failure &failure) {
        return AnnotationSaver::describe(failure).description;
    } catch (const AnnotationSaver::FileError &failure) {
        return failure.detail;
    } catch (const PdfFailure &failure) {
        switch (failure.kind) {
        case PdfFailure::Kind::locked: return QStringLiteral("The PDF needs its password first.");
        case PdfFailure::Kind::writeFailed: return QStringLiteral("The PDF engine could not write the document.");
        default: return QStringLiteral("The PDF engine could not read the document.");
        }
    } catch (const std::exception &failure) {
        return QString::fromLocal8Bit(failure.what());
    } catch (...) {
    }
    return QStringLiteral("The operation could not be completed.");
}

} // namespace CommandErrors
