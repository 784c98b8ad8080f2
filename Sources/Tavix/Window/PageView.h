#pragma once
// Hosts a page view the model owns in the window's layout. It takes the view over as it is (its
// document, place and selection) and never makes, changes or deletes it.

#include <QWidget>

class PdfView;

class PageView : public QWidget {
public:
    explicit PageView(PdfView *view, QWidget *parent = nullptr);
    PdfView *view() const { return m_view; }

private:
    PdfView *m_view;
};
