#include "DocumentWindow.h"

#include "Annotate/AnnotatingPDFView.h"
#include "Document/DocumentModel.h"
#include "SidebarView.h"

#include <QHBoxLayout>
#include <QSplitter>

DocumentWindow::DocumentWindow(DocumentModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_row(new QHBoxLayout(this)), m_split(new QSplitter(Qt::Vertical, this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // The page split: the page view, and below it the split pane when there is one.
    m_split->addWidget(model.pdfView());
    m_split->setChildrenCollapsible(false);
    m_row->addWidget(m_split, 1);
    for (auto change : {&DocumentModel::modeChanged, &DocumentModel::overviewChanged, &DocumentModel::focusChanged,
                        &DocumentModel::sidebarChanged})
        connect(&model, change, this, &DocumentWindow::layOut);
    layOut();
}

SidebarView *DocumentWindow::sidebar() const { return m_sidebar; }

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
}
