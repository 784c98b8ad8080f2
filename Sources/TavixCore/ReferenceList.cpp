#include <TavixCore/ReferenceList.h>

#include <Foundation/Regex.h>
#include <Foundation/Text.h>

namespace {

bool isWhiteOrBreak(QChar c) { return Text::isWhiteSpace(c.unicode()); }

QStringView trimmed(QStringView text, bool (*drop)(QChar))
{
    while (!text.isEmpty() && drop(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && drop(text.back()))
        text.chop(1);
    return text;
}

} // namespace

const QSet<QString> &ReferenceList::names()
{
    static const QSet<QString> set{u"references"_qs,       u"bibliography"_qs,         u"works cited"_qs,
                                   u"literature cited"_qs, u"reference list"_qs,       u"references and notes"_qs,
                                   u"cited literature"_qs};
    return set;
}

bool ReferenceList::names(const QString &heading)
{
    static const Regex number(u"^(?:\\d+(?:\\.\\d+)*|[IVXLC]+)\\.?\\s+"_qs);
    QString text = trimmed(heading, isWhiteOrBreak).toString();
    if (const std::optional<Regex::Match> match = number.firstMatch(text))
        text = text.mid(match->range().end());
    const QStringView rest = trimmed(text, [](QChar c) { return c == u' ' || c == u'.' || c == u':'; });
    return names().contains(Text::lower(rest));
}

QList<ChunkRange> ReferenceList::runs(const QList<SpeechChunk> &chunks)
{
    QList<ChunkRange> out;
    int i = 0;
    const int count = int(chunks.size());
    while (i < count) {
        const std::optional<int> level = chunks[i].headingLevel;
        if (!level || !names(chunks[i].text)) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < count && !(chunks[j].headingLevel && *chunks[j].headingLevel <= *level))
            ++j;
        out.append({i, j});
        i = j;
    }
    return out;
}
