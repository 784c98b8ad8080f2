#pragma once
// The scripted window tasks, for watching and picturing the window from outside. Each starts with
// the window and acts once after its delay; none writes a report or ends the process.
//   --flip-theme NAME      4 s: the page theme becomes NAME (saved, every window follows);
//   --flip-mode            0.6 s, 1.2 s, 1.8 s: Page and Read mode in turn;
//   --window-snapshot PNG  5 s: the window as drawn, toolbar included;
//   --snapshot PNG         2 s: the current page at twice its size (Bench::snapshot).

#include <TavixViewer/PageTheme.h>

#include <QPointer>
#include <QString>

class DocumentModel;
class QWidget;

namespace WindowTasks {

void flipTheme(DocumentModel &model, PageTheme theme);
void flipMode(DocumentModel &model);
void windowSnapshot(QPointer<QWidget> window, const QString &path);
void pageSnapshot(DocumentModel &model, const QString &path);

} // namespace WindowTasks
