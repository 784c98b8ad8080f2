// The window model's moves through the document: to a page, an outline entry or a found quote;
// turning pages with undo; and the page drag between thumbnails.

#include "DocumentModel.h"

#include "Annotate/AnnotatingPDFView.h"

#include <App/UndoManager.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfLinks.h>
#include <TavixSearch/HitLocator.h>

#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <array>

void DocumentModel::go(long long toPage)
{
    // Clamped before subtracting, so that the least number does not overflow.
    const long long count = pdf.pageCount();
    const long long index = std::clamp(toPage, 1LL, std::max(1LL, count)) - 1;
    if (index < count)
        m_pdfView->goToPage(int(index));
}

void DocumentModel::go(const OutlineNode &to)
{
    if (const std::optional<PdfObject> entry = OutlineNode::entry(to.path, pdf))
        if (const std::optional<PdfDestination> destination = PdfLinks::destinationOf(*entry)) {
            if (destination->point)
                m_pdfView->goTo(destination->page, destination->point->x(), destination->point->y());
            else
                m_pdfView->goToPage(destination->page);
            return;
        }
    if (to.page)
        go(*to.page + 1);
}

namespace {

using Matcher = std::optional<Text::Range> (*)(const QString &term, const QString &text);

QString firstWord(const QString &term)
{
    const QStringList words = term.split(u' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

std::optional<Text::Range> exact(const QString &term, const QString &text) { return HitLocator::literal(term, text); }
std::optional<Text::Range> wordExact(const QString &term, const QString &text)
{
    return HitLocator::literal(firstWord(term), text);
}
std::optional<Text::Range> wordPhrase(const QString &term, const QString &text)
{
    return HitLocator::phrase(firstWord(term), text);
}

// Strongest first: a weaker matcher is tried only when no term matched with every stronger one.
constexpr std::array<Matcher, 5> matchers = {exact, HitLocator::phrase, HitLocator::tail, wordExact, wordPhrase};

} // namespace

void DocumentModel::reveal(int page, const QStringList &terms)
{
    const int index = std::clamp(page, 0, std::max(0, pdf.pageCount() - 1));
    if (index >= pdf.pageCount())
        return;
    setOverview(false);
    m_pdfView->goToPage(index);
    QString text;
    try {
        text = pdf.page(index).text().string();
    } catch (const PdfFailure &) {
        return;
    }
    if (text.isEmpty())
        return;
    for (Matcher matcher : matchers)
        for (const QString &term : terms) {
            if (term.isEmpty())
                continue;
            const std::optional<Text::Range> range = matcher(term, text);
            if (!range || range->length == 0)
                continue;
            PdfViewSelection selection;
            selection.parts.append({index, PdfTextRange{int(range->start), int(range->length)}});
            const QList<PdfViewSelection::Line> lines = selection.lines(pdf);
            if (lines.isEmpty())
                continue;
            m_pdfView->setCurrentSelection(selection);
            m_pdfView->goTo(index, lines.first().bounds);
            return;
        }
}

void DocumentModel::rotate(int page, int quarters)
{
    if (page < 0 || page >= pdf.pageCount())
        return;
    const int rotation = ((pdf.page(page).rotation() + quarters * 90) % 360 + 360) % 360;
    setRotation(page, rotation);
}

void DocumentModel::setRotation(int page, int degrees)
{
    if (page < 0 || page >= pdf.pageCount())
        return;
    const PdfPage handle = pdf.page(page);
    const int old = handle.rotation();
    if (undoManager) {
        const QPointer<DocumentModel> self(this);
        undoManager->registerUndo([self, page, old] {
            if (self)
                self->setRotation(page, old);
        });
        undoManager->setActionName(QStringLiteral("Rotate Page"));
    }
    handle.setRotation(degrees);
    // The views read the page's new size and keep the reader's place.
    m_pdfView->reloadPages();
    for (PdfView *pane : {second(), original()})
        if (pane)
            pane->reloadPages();
    paintSheets();
    pagesChanged();
}

QString DocumentModel::beginDrag(int page)
{
    // The UUID in its standard upper-case form, without braces.
    const QString token = QStringLiteral("tavix-page %1 %2")
                              .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
                              .arg(page);
    draggingPage = DraggingPage{page, token};
    return token;
}

bool DocumentModel::drop(const std::optional<QString> &text, int target)
{
    if (!draggingPage || !text || *text != draggingPage->token)
        return false;
    const int from = draggingPage->page;
    draggingPage.reset();
    if (target == from)
        return false;
    if (onDropPage)
        onDropPage(from, target);
    return true;
}
