#include "DocumentModel.h"

#include <Pdf/PdfPage.h>
#include <TavixSearch/HitLocator.h>

#include <algorithm>
#include <functional>

namespace {

using Matcher = std::function<std::optional<Text::Range>(const QString &term, const QString &pageText)>;

// The term's first word: split at spaces, empty pieces dropped.
QString firstWord(const QString &term)
{
    return term.split(u' ', Qt::SkipEmptyParts).value(0);
}

// Strongest first: the text as it stands, its words across line ends, the opening words that end
// the page (a quote running on to the next page), then the first word alone both ways.
const QList<Matcher> &matchers()
{
    static const QList<Matcher> all = {
        HitLocator::literal,
        HitLocator::phrase,
        HitLocator::tail,
        [](const QString &term, const QString &text) {
            const QString word = firstWord(term);
            return word.isEmpty() ? std::nullopt : HitLocator::literal(word, text);
        },
        [](const QString &term, const QString &text) {
            const QString word = firstWord(term);
            return word.isEmpty() ? std::nullopt : HitLocator::phrase(word, text);
        },
    };
    return all;
}

} // namespace

void DocumentModel::reveal(int page, const QStringList &terms)
{
    const int count = pdf.pageCount();
    if (count <= 0 || !m_pdfView)
        return;
    const int index = std::clamp(page, 0, count - 1);
    m_pdfView->goToPage(index);
    const PdfPageText text = pdf.page(index).text();
    if (text.string().isEmpty())
        return;
    for (const Matcher &matcher : matchers()) {
        for (const QString &term : terms) {
            if (term.isEmpty())
                continue;
            const std::optional<Text::Range> range = matcher(term, text.string());
            if (!range || range->length <= 0)
                continue;
            const PdfTextRange found{int(range->start), int(range->length)};
            const PdfSelection selection = text.selection(found);
            if (selection.lineRects.isEmpty())
                continue;
            m_pdfView->setCurrentSelection(PdfViewSelection{{{index, found}}});
            m_pdfView->goTo(index, selection.bounds());
            return;
        }
    }
}
