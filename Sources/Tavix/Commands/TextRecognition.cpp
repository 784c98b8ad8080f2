#include "TextRecognition.h"

#include "CommandErrors.h"

#include <Foundation/Files.h>
#include <TavixAnnotate/AnnotationSaverFailure.h>
#include <TavixPDF/FailureText.h>
#include <TavixPDF/PDFBytesFailure.h>
#include <TavixPDF/TextLayerRecognition.h>

#include <QDir>
#include <QUuid>

namespace TextRecognition {

int reopening = 0;
std::function<void(TavixDocument *)> afterReopen;
bool sheetSaidPreparing = false;

QString stashFolder()
{
    QString error;
    const std::optional<QString> root = Files::privateRoot(&error);
    if (!root)
        throw FileError{error};
    const QString folder = *root + QStringLiteral("/tavix-undo");
    if (!QDir().mkpath(folder))
        throw FileError{QStringLiteral("The folder for undo copies could not be made.")};
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString stash(const QByteArray &bytes)
{
    const QString path =
        stashFolder() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf");
    QString error;
    if (!Files::writeNewPrivate(path, bytes, &error))
        throw FileError{error};
    return path;
}

void replace(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!Files::replaceAtomically(path, bytes, &error))
        throw FileError{error};
}

QString describe(std::exception_ptr error)
{
    const auto couldNotAdd = [](const QString &form) {
        return QStringLiteral("Lorewick could not add text to this PDF (") + form
               + QStringLiteral("). The file was not changed.");
    };
    try {
        std::rethrow_exception(error);
    } catch (const TextLayer::Failure &failure) {
        if (failure.kind == TextLayer::Failure::Kind::stalled)
            return QStringLiteral("Text recognition stopped answering. The file was not changed. ")
                   + (TextLayer::recognitionStalled() ? QStringLiteral("Quit Lorewick, open it again and try once more.")
                                                      : QStringLiteral("Try once more."));
        return couldNotAdd(FailureText::of(failure));
    } catch (const PDFBytes::Failure &failure) {
        return couldNotAdd(FailureText::of(failure));
    } catch (...) {
    }
    return CommandErrors::localizedDescription(error);
}

} // namespace TextRecognition
