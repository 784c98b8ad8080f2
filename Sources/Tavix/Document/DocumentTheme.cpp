// The window model's share of the choices every window shares (layout, page theme, photographs),
// the theme actually drawn, the window's look, the page sheets, and annotation colours.

#include "DocumentModel.h"

#include "Annotate/AnnotatingPDFView.h"
#include "App/Appearance.h"
#include "App/LaunchOptions.h"
#include "SettingsChanged.h"

#include <Foundation/Defaults.h>
#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixViewer/PageDrawing.h>

#include <QPointer>
#include <QTimer>
#include <QWidget>

void DocumentModel::setLayout(PageLayout layout)
{
    ViewerSettings next = m_settings;
    next.layout = layout;
    saveAndPost(next);
}

void DocumentModel::setTheme(PageTheme theme)
{
    ViewerSettings next = m_settings;
    next.theme = theme;
    saveAndPost(next);
}

void DocumentModel::setKeepPhotos(bool keep)
{
    ViewerSettings next = m_settings;
    next.keepPhotos = keep;
    saveAndPost(next);
}

void DocumentModel::saveAndPost(const ViewerSettings &next)
{
    if (next == m_settings)
        return;
    // A theme given at launch is never stored by another change; a theme picked since is, with the rest.
    if (!LaunchOptions::shared().theme || next.theme != m_settings.theme)
        next.save(m_defaults);
    // Every window, this one too, takes the new choice before this returns.
    SettingsChanged::shared().post(next);
}

void DocumentModel::settingsChanged(const std::optional<ViewerSettings> &next)
{
    if (!next || *next == m_settings)
        return;
    const bool photos = next->keepPhotos != m_settings.keepPhotos;
    m_settings = *next;
    emit viewerSettingsChanged();
    if (photos) {
        PageDrawing::setKeepsPhotos(m_settings.keepPhotos && !LaunchOptions::plainPhotos());
        const std::optional<PdfViewPlace> place = m_pdfView->place();
        redrawPages();
        if (place)
            m_pdfView->goTo(*place);
        paintSheets();
        pagesChanged();
    }
    m_settings.apply(*m_pdfView, m_drawn);
    if (m_second)
        m_settings.apply(*m_second, m_drawn);
    if (m_original)
        applyOriginal(*m_original);
    showTheme();
}

PageTheme DocumentModel::resolved() const { return m_settings.theme.resolved(Appearance::systemDark()); }

void DocumentModel::showTheme()
{
    const PageTheme theme = resolved();
    PageDrawing::setTheme(theme);
    PageDrawing::setKeepsPhotos(m_settings.keepPhotos && !LaunchOptions::plainPhotos());
    const PageTheme previous = m_drawn;
    m_drawn = theme;
    if (theme != previous)
        emit drawnChanged();
    styleWindow();
    if (theme == previous)
        return;
    m_settings.apply(*m_pdfView, m_drawn);
    const std::optional<PdfViewPlace> place = m_pdfView->place();
    redrawPages();
    if (place)
        m_pdfView->goTo(*place);
    paintSheets();
}

void DocumentModel::styleWindow()
{
    // The document's own window: a tab group shows the look of its selected tab.
    QWidget *shown = window;
    if (!shown)
        return;
    if (m_settings.theme == PageTheme::auto_)
        Appearance::setWindow(*shown, std::nullopt);
    else
        Appearance::setWindow(*shown, m_drawn.isDark() ? std::optional<bool>(true) : std::nullopt);
}

void DocumentModel::redrawPages()
{
    // Tiles dropped; the document, the place and the marks are kept.
    m_pdfView->redrawPages();
    m_settings.apply(*m_pdfView, m_drawn);
    if (m_second) {
        m_second->redrawPages();
        m_settings.apply(*m_second, m_drawn);
    }
    if (m_original) {
        m_original->redrawPages();
        applyOriginal(*m_original);
    }
}

void DocumentModel::paintSheets()
{
    paintSheetsNow();
    // Pages laid out during this turn are painted on the next.
    QTimer::singleShot(0, this, &DocumentModel::paintSheetsNow);
}

void DocumentModel::paintSheetsNow()
{
    m_sheets.theme = m_secondSheets.theme = m_originalSheets.theme = m_drawn;
    m_sheets.paint(*m_pdfView);
    if (m_second)
        m_secondSheets.paint(*m_second);
    if (m_original)
        m_originalSheets.paint(*m_original);
}

void DocumentModel::setColour(const QColor &colour)
{
    if (m_tool) {
        editor().colors[*m_tool] = colour;
        return;
    }
    for (AnnotationKind kind : allAnnotationKinds())
        editor().colors[kind] = colour;
}

bool DocumentModel::colourInUse(const QColor &colour) const
{
    if (!m_tool)
        return false;
    const auto in = [this](const std::map<AnnotationKind, QColor> &colours) -> std::optional<QColor> {
        const auto found = colours.find(*m_tool);
        return found == colours.end() ? std::nullopt : std::optional<QColor>(found->second);
    };
    std::optional<QColor> used = m_editor ? in(m_editor->colors) : std::nullopt;
    if (!used)
        used = in(AnnotationEditor::defaultColors());
    return used == colour;
}
