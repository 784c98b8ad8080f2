#pragma once
// The observable state of one document window: the PDF, its file, the page view, the mode, the
// current page, the form notice, and the document's undo manager and window (held weakly).

#include "Annotate/AnnotatingPDFView.h"

#include <Pdf/PdfDocument.h>
#include <TavixAnnotate/AnnotationKind.h>

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AnnotationEditor;
class AnnotationThreads;
class ClaudePanelModel;
class QWidget;
class UndoManager;

enum class ViewMode { page, read };

class DocumentModel : public QObject {
    Q_OBJECT
public:
    struct PaletteEntry {
        QString name;
        QColor colour;
    };
    // The tools behind the tool menu's tags: 0 is none (selecting), then the nine kinds.
    static const QList<std::optional<AnnotationKind>> &menuTools();
    // The annotation colours of the colour menus, by tag.
    static const QList<PaletteEntry> &palette();

    DocumentModel(const PdfDocument &pdf, const QString &url);
    ~DocumentModel() override;

    const PdfDocument pdf;
    const QString url;
    // The window's page view; the window embeds it, the model keeps it for the window's life.
    AnnotatingPDFView *pdfView() const { return m_pdfView; }

    ViewMode mode() const { return m_mode; }
    void setMode(ViewMode mode);
    // 1-based, following the page view.
    int pageNumber() const { return m_pageNumber; }
    std::optional<QString> formNotice() const { return m_formNotice; }
    // Shows the 0-based page (clamped) and selects the first of the texts found on it, trying
    // every text with one matcher before a weaker one; no match leaves the page unselected.
    void reveal(int page, const QStringList &terms);
    void setFormNotice(const std::optional<QString> &notice);

    // The document's reply threads, read from the file on first use.
    const std::shared_ptr<AnnotationThreads> &threads();
    // The editing front of the document, made on first use; its edits undo through `undoManager`.
    AnnotationEditor &editor();
    // The window's assistant, made on first use over the shared assistant settings.
    ClaudePanelModel &claude();

    QPointer<UndoManager> undoManager;
    QPointer<QWidget> window;
    // A page thumbnail dropped on another (dragged index, target index); set by the document.
    std::function<void(int from, int onto)> onDropPage;

signals:
    void modeChanged();
    void pageNumberChanged();
    void formNoticeChanged();

private:
    QPointer<AnnotatingPDFView> m_pdfView;
    std::shared_ptr<AnnotationThreads> m_threads;
    std::unique_ptr<AnnotationEditor> m_editor;
    std::unique_ptr<ClaudePanelModel> m_claude;
    ViewMode m_mode = ViewMode::page;
    int m_pageNumber = 1;
    std::optional<QString> m_formNotice;
};
