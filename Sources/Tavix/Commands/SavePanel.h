#pragma once
// The save and open panels of the document commands: window-modal, non-native file dialogs, with a
// message line and an accessory row of their own.

#include <QString>

#include <functional>

class QFileDialog;
class QObject;
class QWidget;

namespace SavePanel {

// A save panel for a PDF in `folder` proposing `name`; `message` above the accessory, when given.
QFileDialog *make(QWidget *window, const QString &folder, const QString &name, const QString &message = {});
// The same for a file of another type: `filter` as "Markdown (*.md)", `extension` without its dot.
QFileDialog *make(QWidget *window, const QString &folder, const QString &name, const QString &filter,
                  const QString &extension, const QString &message = {});
// `path` ending in "." + `extension` (any case), appended when it does not: the name a file of that
// type is saved under, whatever the user typed after the last dot.
QString withExtension(const QString &path, const QString &extension);
// An open panel for one PDF, with its prompt and message.
QFileDialog *open(QWidget *window, const QString &folder, const QString &prompt, const QString &message);
// Shows the panel; `chosen` gets the file when it is answered with OK while `context` lives.
void show(QFileDialog *dialog, QObject *context, std::function<void(const QString &path)> chosen);
// The same for a file of one type: `chosen` gets the name ending in "." + `extension`, and a file
// already there under that name is replaced only after a question.
void show(QFileDialog *dialog, QObject *context, const QString &extension,
          std::function<void(const QString &path)> chosen);
// Adds a widget below the panel's own rows (the accessory view).
void addRow(QFileDialog *dialog, QWidget *row);

} // namespace SavePanel
