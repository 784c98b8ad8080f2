// Whole-page recognition with the real recognizer (Tesseract, through the real child and in this
// process) on rendered fixture pages.

#include <TavixPDF/OCRHelper.h>
#include <TavixPDF/PageOCR.h>

#include <Pdf/PdfDocument.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(LW_FIXTURES "/") + QLatin1String(name);
}

void useRealChild()
{
    PageOCR::resetForTesting(nullptr);
    PageOCR::replaceHelper(std::make_shared<OCRHelper>(QStringLiteral(LW_LOREWICK), QStringList{QStringLiteral("--ocr-helper")},
                                                       PageOCR::watch()));
}

QImage rendered(const char *name, QSizeF *size)
{
    const PdfPage page = PdfDocument::open(fixture(name)).page(0);
    *size = page.cropBox().size();
    return PageOCR::render(page, page.cropBox());
}

void print(const QList<TextSegment> &segments)
{
    for (const TextSegment &s : segments)
        printf("%7.2f %7.2f %7.2f %6.2f %5.1f  %s\n", s.box.x, s.box.y, s.box.width, s.box.height, s.fontSize, qPrintable(s.text));
}

TEST(RealRecognition, Explore)
{
    useRealChild();
    QSizeF size;
    const QImage scan = rendered("scan.pdf", &size);
    print(PageOCR::lines(scan, size.width(), size.height(), true));
    const QImage two = rendered("two-column.pdf", &size);
    print(PageOCR::lines(two, size.width(), size.height(), true));
    QImage tilted(two.size(), QImage::Format_RGB32);
    tilted.fill(Qt::white);
    QPainter p(&tilted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(two.width() / 2.0, two.height() / 2.0);
    p.rotate(-1);
    p.translate(-two.width() / 2.0, -two.height() / 2.0);
    p.drawImage(0, 0, two);
    p.end();
    print(PageOCR::lines(tilted, size.width(), size.height(), true));
    print(PageOCR::lines(tilted, size.width(), size.height(), false));
    printf("lost %d\n", PageOCR::lost());
}

} // namespace
