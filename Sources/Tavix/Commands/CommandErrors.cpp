#include "CommandErrors.h"

#include <Pdf/PdfFailure.h>
#include <TavixAnnotate/AnnotationSaverFailure.h>

namespace CommandErrors {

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
