#include "Document/TavixDocument.h"

#include <QMessageBox>

void TavixDocument::inform(const QString &title, const QString &text)
{
    QWidget *window = sheetWindow();
    auto *box = new QMessageBox(QMessageBox::Information, QString(), title, QMessageBox::Ok, window);
    box->setInformativeText(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (window) {
        box->open();
        return;
    }
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}
