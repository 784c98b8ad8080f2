#include <TavixCore/SentenceSplitter.h>

const QSet<QString> &SentenceSplitter::closers()
{
    static const QSet<QString> set{u")"_qs, u"\""_qs, u"'"_qs, u"\u201D"_qs, u"\u2019"_qs, u"]"_qs};
    return set;
}
