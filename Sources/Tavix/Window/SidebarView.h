#pragma once
// The window's sidebar: a fixed-width column with the Pages and Contents switch at its top and,
// under it, the pages' thumbnails or the table of contents.

#include <TavixViewer/PageSidebar.h>

#include <QWidget>

class DocumentModel;
class QToolButton;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 172;

    SidebarView(DocumentModel &model, SidebarKind kind, QWidget *parent = nullptr);
    SidebarKind kind() const { return m_kind; }
    // The list under the switch: a ThumbnailList or an OutlineList.
    QWidget *list() const { return m_list; }
    QToolButton *segment(SidebarKind kind) const;

private:
    void paintBackdrop();
    DocumentModel &m_model;
    SidebarKind m_kind;
    QList<QToolButton *> m_segments;
    QWidget *m_list = nullptr;
};
