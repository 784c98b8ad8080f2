#include "PageTools.h"

#include "CommandErrors.h"
#include "QPDFTools.h"
#include "Document/TavixDocument.h"

#include <TavixAnnotate/AnnotationSaverFailure.h>
#include <TavixPDF/FailureText.h>
#include <TavixPDF/PDFBytesFailure.h>
#include <TavixPDF/QPDF.h>

namespace PageTools {

Outcome Outcome::done(TavixDocument *document) { return {Kind::done, document, {}}; }
Outcome Outcome::failed(const QString &message) { return {Kind::failed, nullptr, message}; }

QList<PageTree::Item> all(int count)
{
    QList<PageTree::Item> plan;
    for (int i = 0; i < count; ++i)
        plan.append(PageTree::Item::existing(i));
    return plan;
}

std::optional<QList<PageTree::Item>> dropPlan(int from, int onto, int count)
{
    if (from == onto || from < 0 || from >= count || onto < 0 || onto >= count)
        return std::nullopt;
    QList<PageTree::Item> plan = all(count);
    plan.move(from, onto);
    return plan;
}

QString describe(std::exception_ptr error)
{
    const auto cannotChange = [](const QString &form) {
        return QStringLiteral("Lorewick cannot change the pages of this PDF (") + form
               + QStringLiteral("). The file was not changed.");
    };
    try {
        std::rethrow_exception(error);
    } catch (const AnnotationSaver::Failure &failure) {
        using Kind = AnnotationSaver::Failure::Kind;
        if (failure.kind == Kind::passwordToOpen || failure.kind == Kind::protectedReplies)
            return QStringLiteral("Lorewick cannot change the pages of a protected PDF. The file was not changed.");
    } catch (const QPDF::Failure &failure) {
        return QPDFTools::describe(failure);
    } catch (const PageTree::Failure &failure) {
        return cannotChange(FailureText::of(failure));
    } catch (const PDFBytes::Failure &failure) {
        return cannotChange(FailureText::of(failure));
    } catch (...) {
    }
    return CommandErrors::localizedDescription(error);
}

} // namespace PageTools
