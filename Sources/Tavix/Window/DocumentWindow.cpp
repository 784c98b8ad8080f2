#include "DocumentWindow.h"

#include "Annotate/AnnotatingPDFView.h"
#include "Document/DocumentModel.h"
#include "OverviewGrid.h"
#include "ReadMode/ReadPane.h"
#include "SidebarView.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedLayout>

DocumentWindow::DocumentWindow(DocumentModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_row(new QHBoxLayout(this)), m_split(new QSplitter(Qt::Vertical, this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // The page split: the page view, and below it the split pane when there is one.
    m_split->addWidget(model.pdfView());
    m_split->setChildrenCollapsible(false);
    // The overview lies over the page split, which stays where it is.
    auto *centre = new QWidget(this);
    m_centre = new QStackedLayout(centre);
    m_centre->setStackingMode(QStackedLayout::StackAll);
    m_centre->addWidget(m_split);
    m_row->addWidget(centre, 1);
    for (auto change : {&DocumentModel::modeChanged, &DocumentModel::overviewChanged, &DocumentModel::focusChanged,
                        &DocumentModel::sidebarChanged, &DocumentModel::sessionChanged})
        connect(&model, change, this, &DocumentWindow::layOut);
    layOut();
}

SidebarView *DocumentWindow::sidebar() const { return m_sidebar; }

OverviewGrid *DocumentWindow::overview() const { return m_overview; }

QSplitter *DocumentWindow::readSplit() const { return m_readSplit; }

ReadPane *DocumentWindow::readPane() const { return m_readPane; }

void DocumentWindow::layOut()
{
    // The sidebar shows in page mode, without the overview, out of focus, when a kind is set.
    std::optional<SidebarKind> kind;
    if (m_model.mode() == ViewMode::page && !m_model.overview() && !m_model.focus())
        kind = m_model.sidebar();
    if (m_sidebar && (!kind || m_sidebar->kind() != *kind))
        delete m_sidebar;
    if (kind && !m_sidebar) {
        m_sidebar = new SidebarView(m_model, *kind, this);
        m_row->insertWidget(0, m_sidebar);
    }
    // A new grid each time it shows.
    const bool overview = m_model.mode() == ViewMode::page && m_model.overview();
    if (!overview && m_overview) {
        delete m_overview;
        m_model.pdfView()->setFocus();
    }
    if (overview && !m_overview) {
        m_overview = new OverviewGrid(m_model);
        m_centre->addWidget(m_overview);
        m_centre->setCurrentWidget(m_overview);
        m_overview->setFocus();
    }
    layOutRead();
}

void DocumentWindow::layOutRead()
{
    BookSession *session = m_model.session();
    const bool read = m_model.mode() == ViewMode::read && session;
    // A new session gets a new pane; the pane hands the old session's book back as it goes.
    if (m_readSplit && (!read || m_readPane->session() != session)) {
        delete m_readSplit;
        m_model.pdfView()->setFocus();
    }
    if (read && !m_readSplit) {
        m_readSplit = new QSplitter(Qt::Horizontal, this);
        m_readSplit->setChildrenCollapsible(false);
        m_readPane = new ReadPane(*session, m_readSplit);
        m_readPane->setMinimumWidth(280);
        m_readSplit->addWidget(m_readPane);
        m_centre->addWidget(m_readSplit);
        m_centre->setCurrentWidget(m_readSplit);
    }
    // The page split stays in the window, with its document, place and selection, out of sight in
    // Read mode.
    m_split->setVisible(m_model.mode() == ViewMode::page);
}
