#include "SavePanel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace SavePanel {

namespace {

const QString pdfFilter = QStringLiteral("PDF (*.pdf)");

QFileDialog *dialogFor(QWidget *window, const QString &folder, const QString &filter, const QString &message)
{
    auto *dialog = new QFileDialog(window);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(filter);
    if (!folder.isEmpty())
        dialog->setDirectory(folder);
    if (!message.isEmpty())
        addRow(dialog, new QLabel(message, dialog));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

} // namespace

QFileDialog *make(QWidget *window, const QString &folder, const QString &name, const QString &message)
{
    return make(window, folder, name, pdfFilter, QStringLiteral("pdf"), message);
}

QFileDialog *make(QWidget *window, const QString &folder, const QString &name, const QString &filter,
                  const QString &extension, const QString &message)
{
    QFileDialog *dialog = dialogFor(window, folder, filter, message);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(name);
    return dialog;
}

QString withExtension(const QString &path, const QString &extension)
{
    const QString tail = u'.' + extension;
    return path.endsWith(tail, Qt::CaseInsensitive) ? path : path + tail;
}

QFileDialog *open(QWidget *window, const QString &folder, const QString &prompt, const QString &message)
{
    QFileDialog *dialog = dialogFor(window, folder, pdfFilter, message);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    return dialog;
}

void show(QFileDialog *dialog, QObject *context, std::function<void(const QString &path)> chosen)
{
    QObject::connect(dialog, &QFileDialog::finished, context, [dialog, chosen](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            chosen(files.first());
    });
    dialog->open();
}

void show(QFileDialog *dialog, QObject *context, const QString &extension,
          std::function<void(const QString &path)> chosen)
{
    // The dialog would ask about the name as typed; the question is about the name written. The
    // dialog, and the rows it holds, stay until the question is answered.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(dialog, &QFileDialog::finished, context, [dialog, extension, chosen](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty()) {
            dialog->deleteLater();
            return;
        }
        const QString path = withExtension(files.first(), extension);
        const QFileInfo file(path);
        if (!file.exists() && !file.isSymLink()) {
            chosen(path);
            dialog->deleteLater();
            return;
        }
        auto *box = new QMessageBox(QMessageBox::Warning, QString(),
                                    QStringLiteral("“%1” already exists. Do you want to replace it?").arg(file.fileName()),
                                    QMessageBox::NoButton, dialog->parentWidget());
        QPushButton *replace = box->addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
        box->setDefaultButton(box->addButton(QMessageBox::Cancel));
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, dialog, [dialog, box, replace, chosen, path] {
            if (box->clickedButton() == replace)
                chosen(path);
            dialog->deleteLater();
        });
        box->open();
    });
    dialog->open();
}

void addRow(QFileDialog *dialog, QWidget *row)
{
    if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout()))
        grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace SavePanel
