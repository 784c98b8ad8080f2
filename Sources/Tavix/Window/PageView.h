#pragma once
// Hosts a page view the model owns in the window's layout. It takes the view over as it is (its
// document, place and selection) and never makes, changes or deletes it: going, it hands the view
// back, hidden and without a parent, so the view keeps its place for the next host.

#include <QPointer>
#include <QWidget>

class PdfView;

class PageView : public QWidget {
public:
    explicit PageView(PdfView *view, QWidget *parent = nullptr);
    ~PageView() override;
    PdfView *view() const;

private:
    QPointer<PdfView> m_view;
};
