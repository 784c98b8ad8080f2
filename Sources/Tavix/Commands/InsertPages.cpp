// Insert Pages from File: pages of another PDF put into this one through qpdf, as a file rewrite
// that Undo takes back.

#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"
#include "SavePanel.h"

#include <Pdf/PdfFailure.h>
#include <TavixPDF/PageTreePlan.h>
#include <TavixPDF/QPDF.h>

#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

QCoro::Task<PageTools::Outcome> TavixDocument::insertPages(QString donor, QList<int> pages, int at)
{
    Make make = [donor, pages, at](const QByteArray &base) { return QPDF::insert(base, donor, pages, at); };
    Check check = [donor, pages, at](const QByteArray &rewritten, const QByteArray &base) {
        QPDF::verifyInsert(rewritten, base, donor, pages, at);
    };
    auto rewriting = rewritePages(QStringLiteral("Insert Pages"), at + 1, std::move(make), std::move(check));
    const PageTools::Outcome outcome = co_await std::move(rewriting);
    co_return outcome;
}

void TavixDocument::insertPagesFromFile()
{
    QWidget *window = sheetWindow();
    if (!model || filePath().isEmpty() || !window)
        return;
    const int current = model->pageNumber() - 1;
    QFileDialog *dialog = SavePanel::open(window, QFileInfo(filePath()).absolutePath(), QStringLiteral("Insert"),
                                          QStringLiteral("Choose the PDF whose pages to insert."));
    auto *row = new QWidget(dialog);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->addWidget(new QLabel(QStringLiteral("Pages:"), row));
    auto *field = new QLineEdit(row);
    field->setObjectName(QStringLiteral("pages"));
    field->setPlaceholderText(QStringLiteral("All pages"));
    field->setAccessibleName(QStringLiteral("Pages"));
    field->setToolTip(QStringLiteral("Page numbers and ranges of the other PDF, such as 1-3, 7. Leave empty for every page."));
    field->setMinimumWidth(160);
    layout->addWidget(field);
    auto *where = new QComboBox(row);
    where->setObjectName(QStringLiteral("where"));
    where->setAccessibleName(QStringLiteral("Where"));
    where->addItems({QStringLiteral("After this page"), QStringLiteral("Before this page"), QStringLiteral("At the end")});
    layout->addWidget(where);
    SavePanel::addRow(dialog, row);

    const QPointer<TavixDocument> self(this);
    SavePanel::show(dialog, this, [self, field, where, current](const QString &donor) {
        if (!self->model)
            return;
        const QString notInserted = QStringLiteral("The pages could not be inserted.");
        int count = 0;
        try {
            const PdfDocument other = PdfDocument::open(donor);
            if (other.isLocked()) {
                self->inform(notInserted, QStringLiteral("The other PDF needs a password to open. Lorewick cannot insert "
                                                         "pages from a protected PDF yet."));
                return;
            }
            count = other.pageCount();
        } catch (const PdfFailure &) {
            self->inform(notInserted, QStringLiteral("That file could not be read as a PDF."));
            return;
        }
        QList<int> pages;
        const QString text = field->text().trimmed();
        if (text.isEmpty()) {
            for (int i = 0; i < count; ++i)
                pages.append(i);
        } else if (const std::optional<QList<int>> typed = PageTree::pages(text, count)) {
            pages = *typed;
        }
        if (pages.isEmpty()) {
            self->inform(QStringLiteral("Those are not pages of the other PDF."),
                         QStringLiteral("Type page numbers from 1 to ") + QString::number(count)
                             + QStringLiteral(", such as 1-3, 7, each page once, or leave the field empty for all."));
            return;
        }
        const int at = where->currentIndex() == 0 ? current + 1
                       : where->currentIndex() == 1 ? current
                                                    : self->model->pdf.pageCount();
        // The closure lives in the change's frame until the change has finished.
        self->changeChecked([self, donor, pages, at]() -> QCoro::Task<PageTools::Outcome> {
            if (!self)
                co_return PageTools::Outcome::failed(QStringLiteral("No file to work on."));
            auto inserting = self->insertPages(donor, pages, at);
            const PageTools::Outcome outcome = co_await std::move(inserting);
            co_return outcome;
        });
    });
}
