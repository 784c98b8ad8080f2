#include "FormInfo.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

namespace FormInfo {

Kind kind(const PdfDocument &document)
{
    try {
        const PdfObject form = document.catalog().value("AcroForm");
        if (form.kind() != PdfObject::Kind::dictionary)
            return Kind::None;
        const bool xfa = form.contains("XFA");
        const PdfObject fields = form.value("Fields");
        if (fields.kind() == PdfObject::Kind::array && fields.count() > 0)
            return xfa ? Kind::Hybrid : Kind::AcroForm;
        return xfa ? Kind::XfaOnly : Kind::None;
    } catch (const PdfFailure &) {
        return Kind::None;
    }
}

std::optional<QString> notice(int damagedButtons)
{
    if (damagedButtons < 1)
        return std::nullopt;
    const bool one = damagedButtons == 1;
    return (one ? QStringLiteral("1 checkbox or radio button was")
                : QString::number(damagedButtons) + QStringLiteral(" checkboxes or radio buttons were"))
        + QStringLiteral(" saved as a plain drawing. Lorewick shows the form correctly, but other apps may not be able to change or read ")
        + (one ? QStringLiteral("it") : QStringLiteral("them"))
        + QStringLiteral(". Check the saved file in another app before you send it.");
}

std::optional<QString> notice(Kind kind)
{
    switch (kind) {
    case Kind::Hybrid:
        return QStringLiteral("This form has an Adobe XFA layer. Lorewick fills the standard fields. Saving a change "
                              "removes the XFA layer, so other apps show what you typed.");
    case Kind::XfaOnly:
        return QStringLiteral("This is an Adobe XFA form, which Lorewick cannot show or fill. Open it in Adobe Acrobat.");
    case Kind::None:
    case Kind::AcroForm:
        break;
    }
    return std::nullopt;
}

} // namespace FormInfo
