#include "DocumentModel.h"

#include "Assistant/ClaudePanelModel.h"

#include <PdfView/PdfView.h>
#include <Foundation/Clock.h>
#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationThreads.h>
#include <TavixPDF/FormInfo.h>

const QList<std::optional<AnnotationKind>> &DocumentModel::menuTools()
{
    static const QList<std::optional<AnnotationKind>> tools = [] {
        QList<std::optional<AnnotationKind>> out{std::nullopt};
        for (AnnotationKind kind : allAnnotationKinds())
            out.append(kind);
        return out;
    }();
    return tools;
}

const QList<DocumentModel::PaletteEntry> &DocumentModel::palette()
{
    static const QList<PaletteEntry> entries = {
        {QStringLiteral("Yellow"), QColor::fromRgbF(1.0f, 0.85f, 0.2f)},
        {QStringLiteral("Green"), QColor::fromRgbF(0.3f, 0.8f, 0.35f)},
        {QStringLiteral("Blue"), QColor::fromRgbF(0.1f, 0.45f, 0.9f)},
        {QStringLiteral("Pink"), QColor::fromRgbF(1.0f, 0.45f, 0.7f)},
        {QStringLiteral("Red"), QColor::fromRgbF(0.85f, 0.15f, 0.15f)},
    };
    return entries;
}

DocumentModel::DocumentModel(const PdfDocument &pdf, const QString &url)
    : pdf(pdf), url(url), m_pdfView(new AnnotatingPDFView)
{
    m_pdfView->setDocument(pdf);
    connect(m_pdfView, &PdfView::currentPageChanged, this, [this](int page) {
        if (page < 0 || page + 1 == m_pageNumber)
            return;
        m_pageNumber = page + 1;
        emit pageNumberChanged();
    });
    // A form the program cannot fully handle says so from the start.
    m_formNotice = FormInfo::notice(FormInfo::kind(pdf));
}

DocumentModel::~DocumentModel()
{
    // Once embedded, the window owns the view; a view never embedded goes with the model.
    if (m_pdfView && !m_pdfView->parent())
        delete m_pdfView;
}

void DocumentModel::setMode(ViewMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void DocumentModel::setFormNotice(const std::optional<QString> &notice)
{
    if (notice == m_formNotice)
        return;
    m_formNotice = notice;
    emit formNoticeChanged();
}

const std::shared_ptr<AnnotationThreads> &DocumentModel::threads()
{
    if (!m_threads)
        m_threads = std::make_shared<AnnotationThreads>(pdf, url);
    return m_threads;
}

ClaudePanelModel &DocumentModel::claude()
{
    if (!m_claude)
        m_claude = std::make_unique<ClaudePanelModel>(this);
    return *m_claude;
}

AnnotationEditor &DocumentModel::editor()
{
    if (!m_editor) {
        m_editor = std::make_unique<AnnotationEditor>(pdf, threads(), QString(), Clock::real());
        m_editor->setUndoManager(undoManager);
    }
    return *m_editor;
}
