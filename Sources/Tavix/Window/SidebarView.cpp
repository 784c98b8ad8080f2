#include "SidebarView.h"

#include "Document/DocumentModel.h"
#include "OutlineList.h"
#include "ThumbnailList.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

SidebarView::SidebarView(DocumentModel &model, SidebarKind kind, QWidget *parent)
    : QWidget(parent), m_model(model), m_kind(kind)
{
    setFixedWidth(columnWidth);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *picker = new QHBoxLayout;
    picker->setContentsMargins(10, 8, 10, 8);
    picker->setSpacing(0);
    for (SidebarKind each : SidebarKind::allCases()) {
        auto *segment = new QToolButton(this);
        segment->setText(each.shortName());
        segment->setCheckable(true);
        segment->setChecked(each == kind);
        segment->setAutoRaise(false);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segment->setAccessibleName(QStringLiteral("Sidebar"));
        connect(segment, &QToolButton::clicked, this, [this, each] {
            m_segments[int(each)]->setChecked(each == m_kind);
            m_model.setSidebar(each);
        });
        picker->addWidget(segment);
        m_segments.append(segment);
    }
    layout->addLayout(picker);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    if (kind == SidebarKind::pages)
        m_list = new ThumbnailList(model, this);
    else
        m_list = new OutlineList(model, this);
    layout->addWidget(m_list, 1);
    paintBackdrop();
    connect(&model, &DocumentModel::drawnChanged, this, &SidebarView::paintBackdrop);
}

QToolButton *SidebarView::segment(SidebarKind kind) const { return m_segments.value(int(kind)); }

void SidebarView::paintBackdrop()
{
    QPalette shown = palette();
    const std::optional<QColor> backdrop = m_model.drawn().backdrop();
    shown.setColor(QPalette::Window, backdrop.value_or(QPalette().color(QPalette::Window)));
    shown.setColor(QPalette::Base, shown.color(QPalette::Window));
    setPalette(shown);
}
