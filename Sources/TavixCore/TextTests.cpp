#include <TavixCore/TextTests.h>

#include <TavixCore/LayoutAnalyzer.h>
#include <TavixCore/LayoutSupport.h>
#include <TavixCore/SentenceSplitter.h>

#include <Foundation/Regex.h>
#include <Foundation/Text.h>

namespace Layout {

QString join(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const QStringView last = Text::lastGrapheme(a);
    const bool hyphen = last == u"-" || last == u"\u00AD" || last == u"\u2010";
    if (hyphen && startsLower(b)) {
        const QStringView before = QStringView(a).chopped(1);
        if (!before.isEmpty() && Text::isLetter(firstCodePoint(Text::lastGrapheme(before))))
            return a.chopped(1) + b;
    }
    return a + u' ' + b;
}

bool endsSentence(QStringView text)
{
    const QSet<QString> &closers = SentenceSplitter::closers();
    QStringView rest = text;
    while (!rest.isEmpty() && closers.contains(Text::lastGrapheme(rest).toString()))
        rest.chop(Text::lastGrapheme(rest).size());
    if (rest.isEmpty())
        return false;
    const QStringView last = Text::lastGrapheme(rest);
    return last == u"." || last == u"?" || last == u"!" || last == u":";
}

bool isListLabel(QStringView text)
{
    static const Regex label(u"^(\\(?[0-9a-zA-Z]{1,3}[.)]|[•◦▪▶►■–—*-])$"_qs);
    return label.contains(Text::trimSpaces(text));
}

const QSet<QString> &proseWords()
{
    static const QSet<QString> words{u"if"_qs, u"or"_qs, u"of"_qs, u"is"_qs, u"as"_qs, u"at"_qs, u"on"_qs,
                                     u"to"_qs, u"we"_qs, u"by"_qs, u"so"_qs, u"be"_qs, u"an"_qs, u"it"_qs};
    return words;
}

const QSet<QString> &connectors()
{
    static const QSet<QString> words{u"where"_qs, u"with"_qs, u"subject"_qs, u"s.t."_qs, u"for"_qs, u"and"_qs,
                                     u"if"_qs, u"otherwise"_qs, u"when"_qs, u"such"_qs, u"given"_qs};
    return words;
}

const QSet<QString> &abbreviations()
{
    static const QSet<QString> words{
        u"St"_qs, u"Dr"_qs, u"Mr"_qs, u"Mrs"_qs, u"Ms"_qs, u"Prof"_qs, u"No"_qs, u"Nos"_qs, u"Fig"_qs, u"Figs"_qs,
        u"Eq"_qs, u"Eqs"_qs, u"Vol"_qs, u"Co"_qs, u"Inc"_qs, u"Ltd"_qs, u"Jr"_qs, u"Sr"_qs, u"vs"_qs, u"al"_qs,
        u"cf"_qs, u"Sec"_qs, u"Ch"_qs, u"Thm"_qs, u"Lem"_qs, u"Prop"_qs, u"Def"_qs, u"Cor"_qs, u"Rem"_qs, u"Mt"_qs};
    return words;
}

} // namespace Layout

const QSet<QString> &LayoutAnalyzer::bullets()
{
    static const QSet<QString> set{u"\u2022"_qs, u"\u25E6"_qs, u"\u25AA"_qs, u"\u25B6"_qs,
                                   u"\u25BA"_qs, u"\u25A0"_qs, u"\u2013"_qs, u"\u2014"_qs};
    return set;
}
