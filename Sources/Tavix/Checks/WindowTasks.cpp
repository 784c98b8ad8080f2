#include "WindowTasks.h"

#include "Bench.h"
#include "CheckFrame.h"
#include "Document/DocumentModel.h"

#include <Foundation/Clock.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace WindowTasks {

void flipTheme(DocumentModel &model, PageTheme theme)
{
    CheckFrame::clock().after(4, &model, [model = &model, theme] { model->setTheme(theme); });
}

// Page, read, page, read (from Page mode) 0.6 s, 1.2 s and 1.8 s after the start. Each flip keeps
// its own time from the start, so a slow first entry into Read mode does not push the later flips
// behind other tasks of the window.
void flipMode(DocumentModel &model)
{
    for (const double at : {0.6, 1.2, 1.8})
        CheckFrame::clock().after(at, &model, [model = &model] {
            model->setMode(model->mode() == ViewMode::page ? ViewMode::read : ViewMode::page);
        });
}

void windowSnapshot(QPointer<QWidget> window, const QString &path)
{
    if (!window)
        return;
    // The window is drawn without the frame of the window manager (there is none under Xvfb).
    CheckFrame::clock().after(5, window, [window, path] {
        if (window)
            window->grab().toImage().save(path, "PNG");
    });
}

void pageSnapshot(DocumentModel &model, const QString &path)
{
    CheckFrame::clock().after(2, &model, [model = &model, path] { Bench::snapshot(*model, path); });
}

} // namespace WindowTasks
