#pragma once
// A recognizer client whose child is the scripted stand-in (OcrTestChild.cpp): `script` names
// how it answers, `argument` is handed on to it.

#include <TavixPDF/OCRHelper.h>
#include <TavixPDF/PageOCR.h>

#include <QStringList>

#include <memory>

inline std::shared_ptr<OCRHelper> testChild(const QString &script, const QString &argument = {})
{
    QStringList arguments{script};
    if (!argument.isEmpty())
        arguments.append(argument);
    return std::make_shared<OCRHelper>(QStringLiteral(LW_OCR_TEST_CHILD), arguments, PageOCR::watch());
}
