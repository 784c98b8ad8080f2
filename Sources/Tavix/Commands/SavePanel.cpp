// The save panel of the commands that write a new file beside the document.

#include "Document/TavixDocument.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

QFileDialog *TavixDocument::savePanel(const QString &suffix, QWidget *accessory)
{
    const QFileInfo file(filePath());
    QString stem = filePath().isEmpty() ? QString() : file.completeBaseName();
    if (stem.isEmpty())
        stem = displayName();
    if (stem.isEmpty())
        stem = QStringLiteral("Untitled");
    auto *panel = new QFileDialog(sheetWindow());
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilter(QStringLiteral("PDF (*.pdf)"));
    panel->setDefaultSuffix(QStringLiteral("pdf"));
    if (!filePath().isEmpty())
        panel->setDirectory(file.absolutePath());
    panel->selectFile(stem + suffix);
    if (accessory) {
        accessory->setParent(panel);
        if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    }
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    return panel;
}
