#include <TavixCore/KeyedText.h>

#include <Foundation/Text.h>

QString KeyedText::key(QStringView text)
{
    QString out;
    for (char32_t c : Text::codePoints(Text::lower(Text::nfkc(text))))
        if (Text::isLetter(c) || Text::isMark(c) || Text::isNumber(c))
            out.append(QString::fromUcs4(&c, 1));
    return out;
}
