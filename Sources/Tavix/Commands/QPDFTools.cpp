#include "QPDFTools.h"

#include <TavixPDF/QPDF.h>

namespace QPDFTools {

namespace {

// qpdf's first line that says something; a message of only line feeds gives nothing.
QString firstLine(const QString &message)
{
    for (const QString &line : message.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        return line;
    return {};
}

} // namespace

QString describe(const QPDF::Failure &failure)
{
    using Kind = QPDF::Failure::Kind;
    switch (failure.kind) {
    case Kind::Failed: {
        QString text = QStringLiteral("qpdf stopped with an error (") + QString::number(failure.code) + QLatin1Char(')');
        if (!failure.message.isEmpty())
            text += QStringLiteral(": ") + firstLine(failure.message);
        return text + QStringLiteral(". Nothing was written.");
    }
    case Kind::WrongResult:
        return QStringLiteral("The result did not check out (") + failure.message + QStringLiteral("). Nothing was written.");
    case Kind::Missing:
        // qpdf is a program of the system here, not part of Lorewick.
        return QStringLiteral("The qpdf program is missing. Install the qpdf package. Nothing was written.");
    case Kind::Protected:
        return QStringLiteral("The other PDF needs a password to open. Lorewick cannot insert pages from a protected PDF yet.");
    case Kind::TimedOut:
        return QStringLiteral("qpdf took more than five minutes and was stopped. Nothing was written.");
    case Kind::PasswordNotASCII:
        return QStringLiteral("Use only letters A to Z, digits, spaces and punctuation from a US keyboard. "
                              "Other apps may not open a PDF whose password has other characters.");
    }
    return {};
}

} // namespace QPDFTools
