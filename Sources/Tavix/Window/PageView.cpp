#include "PageView.h"

#include <PdfView/PdfView.h>

#include <QVBoxLayout>

PageView::PageView(PdfView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
}

PdfView *PageView::view() const { return m_view; }

PageView::~PageView()
{
    if (m_view && m_view->parent() == this) {
        m_view->hide();
        m_view->setParent(nullptr);
    }
}
