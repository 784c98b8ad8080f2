#include "TextFinder.h"

#include <Pdf/PdfFailure.h>

#include <algorithm>

namespace {

// The letters a ligature stands for; empty for any other character.
QStringView ligature(QChar c)
{
    switch (c.unicode()) {
    case 0xFB00: return u"ff";
    case 0xFB01: return u"fi";
    case 0xFB02: return u"fl";
    case 0xFB03: return u"ffi";
    case 0xFB04: return u"ffl";
    case 0xFB05:
    case 0xFB06: return u"st";
    }
    return {};
}

} // namespace

QList<PdfTextRange> TextFinder::occurrences(const QString &text, const QString &pageText)
{
    QList<PdfTextRange> found;
    if (text.isEmpty())
        return found;
    // The text searched, and for each of its indexes the index of the page text it came from.
    QString searched;
    searched.reserve(pageText.size());
    QList<int> from;
    bool expanded = false;
    for (qsizetype i = 0; i < pageText.size(); ++i) {
        const QChar c = pageText[i];
        if (const QStringView letters = ligature(c); !letters.isEmpty()) {
            if (!expanded) {
                from.reserve(pageText.size() + 16);
                for (qsizetype j = 0; j < i; ++j)
                    from.append(int(j));
                expanded = true;
            }
            searched += letters;
            for (qsizetype k = 0; k < letters.size(); ++k)
                from.append(int(i));
            continue;
        }
        searched += c == u'\n' ? QChar(u' ') : c;
        if (expanded)
            from.append(int(i));
    }
    const auto origin = [&](qsizetype index) { return expanded ? from[index] : int(index); };
    for (qsizetype at = searched.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
         at = searched.indexOf(text, at + text.size(), Qt::CaseInsensitive)) {
        const int start = origin(at);
        const int end = origin(at + text.size() - 1) + 1;
        found.append(PdfTextRange{start, end - start});
    }
    return found;
}

TextFinder::TextFinder(PdfDocument pdf, QObject *parent) : QObject(parent), m_pdf(std::move(pdf))
{
    m_pool.setMaxThreadCount(1);
}

TextFinder::~TextFinder()
{
    cancel();
    m_pool.waitForDone();
}

void TextFinder::cancel()
{
    if (m_stop)
        *m_stop = true;
    m_stop.reset();
    ++m_generation;
    m_finished = true;
}

void TextFinder::search(const QString &text, int fromPage)
{
    cancel();
    m_text = text;
    m_matches.clear();
    const int count = m_pdf.pageCount();
    if (text.isEmpty() || count == 0) {
        emit finished();
        return;
    }
    m_finished = false;
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_stop = stop;
    const quint64 generation = m_generation;
    const int first = std::clamp(fromPage, 0, count - 1);
    PdfDocument pdf = m_pdf;
    // The worker posts to this object; the destructor waits for it, so `this` outlives it.
    m_pool.start([this, pdf, text, first, count, stop, generation] {
        for (int step = 0; step < count && !*stop; ++step) {
            const int page = (first + step) % count;
            QString pageText;
            try {
                pageText = pdf.page(page).text().string();
            } catch (const PdfFailure &) {
                continue;
            }
            QList<Match> matches;
            for (const PdfTextRange &range : occurrences(text, pageText))
                matches.append(Match{page, range});
            if (matches.isEmpty())
                continue;
            QMetaObject::invokeMethod(this, [this, matches, generation] {
                if (generation != m_generation)
                    return;
                m_matches += matches;
                emit found();
            }, Qt::QueuedConnection);
        }
        if (*stop)
            return;
        QMetaObject::invokeMethod(this, [this, generation] {
            if (generation != m_generation)
                return;
            m_finished = true;
            emit finished();
        }, Qt::QueuedConnection);
    });
}
