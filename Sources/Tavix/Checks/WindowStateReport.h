#pragma once
// The window-state report ("--report FILE"): three seconds after the first window was made (after
// the overview moves of TAVIX_OVERVIEW_KEYS and one more second, when that is set), one text file
// on how the window is laid out and drawn. It does not end the process.

#include <TavixViewer/OverviewMove.h>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class DocumentModel;
class QWidget;

namespace WindowStateReport {

// The pieces of a TAVIX_OVERVIEW_KEYS value: empty pieces dropped, none trimmed; a piece that is no
// move is none, and still costs its pause.
QList<std::optional<OverviewMove>> overviewKeys(const QString &value);

// The report of `model` and its `window` (none when it is gone), as written.
QByteArray text(DocumentModel &model, QWidget *window);

// Starts the task; it writes `out` once, with a plain write.
void start(DocumentModel &model, QPointer<QWidget> window, const QString &out);

} // namespace WindowStateReport
