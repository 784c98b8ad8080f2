// Extract Pages: the chosen pages, in the order typed, written to a new file; the document and its
// file are left alone.

#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include "CommandErrors.h"
#include "SavePanel.h"

#include <Foundation/Files.h>
#include <TavixAnnotate/AnnotationSaver.h>
#include <TavixPDF/PageTreeRewrite.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

void TavixDocument::extractPages()
{
    QWidget *window = sheetWindow();
    if (!model || !window)
        return;
    const int count = model->pdf.pageCount();
    QFileDialog *dialog = SavePanel::make(window, QFileInfo(filePath()).absolutePath(), copyName(QStringLiteral("pages")));

    auto *row = new QWidget(dialog);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->addWidget(new QLabel(QStringLiteral("Pages:"), row));
    auto *field = new QLineEdit(QString::number(model->pageNumber()), row);
    field->setObjectName(QStringLiteral("pages"));
    field->setPlaceholderText(QStringLiteral("1-3, 7"));
    field->setAccessibleName(QStringLiteral("Pages"));
    field->setToolTip(QStringLiteral("Page numbers and ranges, such as 1-3, 7. They are written in the order you type them."));
    field->setMinimumWidth(160);
    layout->addWidget(field);
    layout->addWidget(new QLabel(QStringLiteral("of ") + QString::number(count), row));
    SavePanel::addRow(dialog, row);
    SavePanel::show(dialog, this, [this, field, count](const QString &path) {
        const std::optional<QList<int>> pages = PageTree::pages(field->text(), count);
        if (!pages) {
            inform(QStringLiteral("Those are not pages of this PDF."),
                         QStringLiteral("Type page numbers from 1 to ") + QString::number(count)
                             + QStringLiteral(", such as 1-3, 7, each page once."));
            return;
        }
        if (const std::optional<QString> message = extractPages(*pages, path))
            inform(QStringLiteral("The pages could not be extracted."), *message);
    });
}

std::optional<QString> TavixDocument::extractPages(const QList<int> &pages, const QString &to)
{
    if (!model)
        return QStringLiteral("No file to work on.");
    // The atomic write would put the extract in place of the open document's file.
    if (isThisFile(to))
        return QStringLiteral("A copy cannot replace the PDF it is made from. Choose another name.");
    QList<PageTree::Item> plan;
    for (int index : pages)
        plan.append(PageTree::Item::existing(index));
    try {
        // The document's file is not changed, so a signature is no reason to refuse.
        const auto [base, made] = AnnotationSaver::saved(model->pdf, *model->threads(), true, [&plan](const QByteArray &bytes) {
            return PageTree::patch(bytes, plan);
        });
        PageTree::verify(made, base, plan);
        QString error;
        if (!Files::replaceAtomically(to, made, &error))
            throw FileError{error};
    } catch (...) {
        return PageTools::describe(std::current_exception());
    }
    return std::nullopt;
}
