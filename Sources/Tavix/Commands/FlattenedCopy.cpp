// Save Flattened Copy: the form as it is filled in now, drawn into the pages of a new file.

#include "CommandErrors.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"
#include "SavePanel.h"

#include <Foundation/Files.h>
#include <TavixAnnotate/AnnotationSaver.h>
#include <TavixPDF/FormFlatten.h>
#include <TavixPDF/FormInfo.h>

#include <QFileDialog>
#include <QFileInfo>

void TavixDocument::saveFlattenedCopy()
{
    QWidget *window = sheetWindow();
    if (!model || !window)
        return;
    QFileDialog *dialog = SavePanel::make(
        window, QFileInfo(filePath()).absolutePath(), copyName(QStringLiteral("flattened")),
        QStringLiteral("The copy shows the form as it is filled in now. Its fields can no longer be changed."));
    SavePanel::show(dialog, this, [this](const QString &path) {
        if (const std::optional<QString> message = flattenedCopy(path))
            inform(QStringLiteral("The flattened copy could not be made."), *message);
    });
}

std::optional<QString> TavixDocument::flattenedCopy(const QString &to)
{
    const QString noForm = QStringLiteral("This PDF has no form fields to flatten.");
    if (!model)
        return noForm;
    const FormInfo::Kind kind = FormInfo::kind(model->pdf);
    if (kind != FormInfo::Kind::AcroForm && kind != FormInfo::Kind::Hybrid)
        return noForm;
    // As the other copies: the atomic write would put the copy in place of the open document's file.
    if (isThisFile(to))
        return QStringLiteral("A copy cannot replace the PDF it is made from. Choose another name.");
    try {
        const QByteArray bytes = AnnotationSaver::flattened(model->pdf, *model->threads());
        QString error;
        if (!Files::replaceAtomically(to, bytes, &error))
            throw FileError{error};
    } catch (const AnnotationSaver::Failure &failure) {
        if (failure.kind != AnnotationSaver::Failure::Kind::signedFile)
            return PageTools::describe(std::current_exception());
        return QStringLiteral("This PDF is signed. A flattened copy would no longer carry the signature, so Lorewick "
                              "does not make one.");
    } catch (const FormFlatten::Failure &failure) {
        if (failure.kind == FormFlatten::Failure::Kind::NoForm)
            return noForm;
        return QStringLiteral("The field \"") + failure.name
               + QStringLiteral("\" is filled in, but the PDF holds no drawing of it to put on the page. Nothing was written.");
    } catch (...) {
        return PageTools::describe(std::current_exception());
    }
    return std::nullopt;
}
