#include "PageView.h"

#include <PdfView/PdfView.h>

#include <QVBoxLayout>

PageView::PageView(PdfView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
}
