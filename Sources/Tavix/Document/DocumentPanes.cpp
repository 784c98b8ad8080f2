// The window model's two extra page views: the split pane of page mode and the original-page pane
// of Read mode, which follows the Read-mode session's page and marks the sentence being read.

#include "DocumentModel.h"

#include "Annotate/AnnotatingPDFView.h"
#include "ReadMode/BookSession.h"

#include <PdfView/PdfView.h>
#include <TavixViewer/ThemedPages.h>

PdfView *DocumentModel::second() const { return m_second; }

PdfView *DocumentModel::original() const { return m_original; }

QColor DocumentModel::findColour() { return QColor(255, 196, 0, 120); }

PdfView *DocumentModel::makePane(PageSheets &sheets, QMetaObject::Connection &watch)
{
    auto *view = new PdfView;
    view->setDrawHook(m_themedPages->hook());
    view->setZoom(PdfView::Zoom::fitWidth);
    view->setDocument(pdf);
    sheets.theme = m_drawn;
    watch = connect(view, &PdfView::visiblePagesChanged, this, &DocumentModel::paintSheets);
    return view;
}

void DocumentModel::dropPane(QPointer<PdfView> &pane, std::initializer_list<QMetaObject::Connection *> watches)
{
    // The subscriptions end before the view goes; the window lets go of it on the change.
    for (QMetaObject::Connection *watch : watches)
        disconnect(std::exchange(*watch, {}));
    const bool split = &pane == &m_second;
    const QPointer<PdfView> old = std::exchange(pane, nullptr);
    if (split)
        emit secondChanged();
    else
        emit originalChanged();
    delete old;
}

void DocumentModel::toggleSplit()
{
    if (m_second) {
        dropPane(m_second, {&m_secondWatch});
        return;
    }
    if (m_mode != ViewMode::page)
        setMode(ViewMode::page);
    PdfView *view = makePane(m_secondSheets, m_secondWatch);
    m_settings.apply(*view, m_drawn);
    if (const int page = m_pdfView->currentPage(); page >= 0)
        view->goToPage(page);
    m_second = view;
    emit secondChanged();
    paintSheets();
}

void DocumentModel::toggleOriginal()
{
    if (m_original) {
        dropPane(m_original, {&m_originalWatch, &m_originalSheetsWatch, &m_originalHighlight});
        return;
    }
    if (m_mode != ViewMode::read)
        setMode(ViewMode::read);
    PdfView *view = makePane(m_originalSheets, m_originalSheetsWatch);
    applyOriginal(*view);
    if (m_session)
        if (const std::optional<int> page = m_session->pdfPage(); page && *page >= 0 && *page < pdf.pageCount())
            view->goToPage(*page);
    m_original = view;
    emit originalChanged();
    paintSheets();
    if (m_session)
        followSession(*view);
}

void DocumentModel::followSession(PdfView &view)
{
    // Tied to the session of this moment: a later session is followed once the pane opens again.
    BookSession *session = m_session.get();
    const QPointer<DocumentModel> self(this);
    const QPointer<PdfView> pane(&view);
    auto turn = [self, pane, session, last = std::optional<int>()]() mutable {
        const std::optional<int> page = session->pdfPage();
        if (!page || page == last)
            return;
        last = page;
        if (self && pane && *page >= 0 && *page < self->pdf.pageCount() && pane->currentPage() != *page)
            pane->goToPage(*page);
    };
    turn();
    m_originalWatch = connect(session, &BookSession::pdfPageChanged, &view, turn);
    auto mark = [self, pane, session, last = std::optional<std::optional<PageSentence>>()]() mutable {
        const std::optional<PageSentence> sentence = session->pdfSentence();
        if (last && *last == sentence)
            return;
        last = sentence;
        if (!self || !pane)
            return;
        const std::optional<QList<PdfViewSelection>> marks =
            sentence ? self->originalSelections(*sentence) : std::nullopt;
        pane->setHighlights(marks.value_or(QList<PdfViewSelection>()), findColour());
    };
    mark();
    m_originalHighlight = connect(session, &BookSession::pdfSentenceChanged, &view, mark);
}

void DocumentModel::applyOriginal(PdfView &view) const
{
    m_settings.apply(view, m_drawn);
    view.setDisplayMode(PdfDisplayMode::singlePageContinuous);
    view.setDisplaysAsBook(false);
    view.setDisplayDirection(PdfDisplayDirection::vertical);
}
