/*
 * Provides the number words from one to twenty and, derived from that list, a capitalised
 * alternation for regular expressions; both are built once, on first use, and returned by
 * reference.
 */
#include <TavixCore/EquationWords.h>

#include <Foundation/Text.h>

namespace Layout {

const QStringList &spelled()
{
    static const QStringList words{u"one"_qs, u"two"_qs, u"three"_qs, u"four"_qs, u"five"_qs,
                                   u"six"_qs, u"seven"_qs, u"eight"_qs, u"nine"_qs, u"ten"_qs,
                                   u"eleven"_qs, u"twelve"_qs, u"thirteen"_qs, u"fourteen"_qs, u"fifteen"_qs,
                                   u"sixteen"_qs, u"seventeen"_qs, u"eighteen"_qs, u"nineteen"_qs, u"twenty"_qs};
    return words;
}

const QString &spelledWords()
{
    static const QString words = [] {
        QStringList capitalised;
        for (const QString &word : spelled())
            capitalised.append(Text::upper(word.left(1)) + Text::lower(word.mid(1)));
        // The alternation has no group around it, so a pattern that splices it in has to supply
        // one.
        return capitalised.join(u'|');
    }();
    return words;
}

} // namespace Layout
