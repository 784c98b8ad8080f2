// Finding the sentence being read on its PDF page for the original-page pane. Reading forward,
// each sentence is looked for after the one before, so a phrase that recurs on the page is marked
// where the reader is; the keyed page texts and the places found are kept until the pages change.

#include "DocumentModel.h"

#include "ReadMode/BookSession.h"

#include <Pdf/PdfViewSelection.h>
#include <TavixCore/PageMatch.h>

const KeyedText *DocumentModel::keyedText(int page)
{
    if (m_keyedEdits != m_pagesEdited) {
        m_keyed.clear();
        m_keyedEdits = m_pagesEdited;
    }
    if (const auto kept = m_keyed.find(page); kept != m_keyed.end())
        return &kept->second;
    if (page < 0 || page >= pdf.pageCount())
        return nullptr;
    if (m_keyed.size() > 3)
        m_keyed.clear();
    return &m_keyed.emplace(page, KeyedText(pdf.page(page).text().string())).first->second;
}

std::optional<QList<PdfViewSelection>> DocumentModel::originalSelections(const PageSentence &sentence)
{
    if (m_foundEdits != m_pagesEdited) {
        m_foundAt.clear();
        m_foundEdits = m_pagesEdited;
    }
    qsizetype after = 0;
    if (m_lastFound && m_lastFound->page == sentence.page && m_keyedEdits == m_pagesEdited) {
        if (m_lastFound->n < sentence.n)
            after = m_lastFound->end;
        else if (m_lastFound->n == sentence.n)
            after = m_lastFound->start;
    }
    if (after == 0)
        if (const auto found = m_foundAt.constFind(sentence.n);
            found != m_foundAt.cend() && found->page == sentence.page && found->text == sentence.text)
            after = found->start;

    if (!keyedText(sentence.page))
        return std::nullopt;
    const KeyedText *next = keyedText(sentence.page + 1);
    // Still kept, or kept again beside the next page when keying that one emptied the cache.
    const KeyedText *page = keyedText(sentence.page);
    const std::optional<PageMatch> match = PageMatch::find(sentence.text, *page, next, after);
    if (!match)
        return std::nullopt;

    if (m_foundAt.size() > 19999)
        m_foundAt.clear();
    m_foundAt.insert(sentence.n, {sentence.page, match->onPage.start, sentence.text});
    if (match->onNext)
        m_lastFound = LastFound{sentence.n, sentence.page + 1, match->onNext->start, match->onNext->end()};
    else
        m_lastFound = LastFound{sentence.n, sentence.page, match->onPage.start, match->onPage.end()};

    QList<PdfViewSelection> selections;
    const auto add = [&](int onPage, const Text::Range &range) {
        if (range.length > 0)
            selections.append(PdfViewSelection{{{onPage, {int(range.start), int(range.length)}}}});
    };
    add(sentence.page, match->onPage);
    if (match->onNext)
        add(sentence.page + 1, *match->onNext);
    if (selections.isEmpty())
        return std::nullopt;
    return selections;
}
