#include <TavixPDF/ReadNotice.h>

#include <QStringList>

namespace {

QString tail(bool forGood)
{
    return forGood ? u"Quit Lorewick, open it again and switch to Read once more."_qs
                   : u"Close this file and open it again to try once more."_qs;
}

// "Page 4", "Pages 4 and 7", "Pages 2, 4 and 7", one-based.
QString pageList(const QList<int> &pages)
{
    QStringList numbers;
    for (int page : pages)
        numbers.append(QString::number(page + 1));
    if (numbers.size() == 1)
        return u"Page "_qs + numbers.first();
    const QString last = numbers.takeLast();
    return u"Pages "_qs + numbers.join(u", "_qs) + u" and "_qs + last;
}

} // namespace

QString ReadNotice::empty(int scans, bool stalled, bool forGood)
{
    if (scans == 0)
        return u"No text was found in this PDF."_qs;
    if (!stalled)
        return u"This PDF is a scan, and no text could be recognised on its pages."_qs;
    return u"Text recognition stopped answering, so the scanned pages could not be read. "_qs + tail(forGood);
}

std::optional<QString> ReadNotice::missing(int scans, bool stalled, bool forGood, const QList<int> &unfetched,
                                           const QList<int> &crowded)
{
    QStringList sentences;
    if (scans > 0 && stalled)
        sentences.append(u"Text recognition stopped answering, so some scanned pages may be missing. "_qs + tail(forGood));
    if (!unfetched.isEmpty())
        sentences.append(pageList(unfetched) + u" of this PDF could not be read, so "_qs
                         + (unfetched.size() == 1 ? u"it is"_qs : u"they are"_qs) + u" missing here."_qs);
    if (!crowded.isEmpty())
        sentences.append(pageList(crowded)
                         + (crowded.size() == 1 ? u" of this PDF holds too much text to be read, so it is"_qs
                                                : u" of this PDF hold too much text to be read, so they are"_qs)
                         + u" missing here."_qs);
    if (sentences.isEmpty())
        return std::nullopt;
    return sentences.join(u' ');
}

QString ReadNotice::unreadable() { return u"This file could not be read as a PDF."_qs; }
