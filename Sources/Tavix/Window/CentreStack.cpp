#include "CentreStack.h"

#include "Document/DocumentModel.h"
#include "ReadMode/ReadPane.h"

#include <QSplitter>
#include <QStackedLayout>

CentreStack::CentreStack(DocumentModel &model, QWidget *pageSplit, QWidget *parent)
    : QWidget(parent), m_model(model), m_stack(new QStackedLayout(this)), m_pageSplit(pageSplit)
{
    m_stack->addWidget(pageSplit);
    connect(&model, &DocumentModel::modeChanged, this, &CentreStack::layOut);
    connect(&model, &DocumentModel::sessionChanged, this, &CentreStack::layOut);
    layOut();
}

void CentreStack::layOut()
{
    BookSession *session = m_model.session();
    const bool read = m_model.mode() == ViewMode::read && session;
    // A new session gets a new pane; the pane hands the old session's book back as it goes.
    if (m_readSplit && (!read || !m_readPane || m_readPane->session() != session))
        delete m_readSplit;
    if (read && !m_readSplit) {
        m_readSplit = new QSplitter(Qt::Horizontal, this);
        m_readSplit->setChildrenCollapsible(false);
        m_readPane = new ReadPane(*session, m_readSplit);
        m_readPane->setMinimumWidth(280);
        m_readSplit->addWidget(m_readPane);
        m_stack->addWidget(m_readSplit);
    }
    // The page view stays in the window, out of sight, while the book shows.
    m_stack->setCurrentWidget(read ? static_cast<QWidget *>(m_readSplit) : m_pageSplit);
}
