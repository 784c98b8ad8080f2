// Whole-page recognition with the real recognizer (Tesseract) on rendered fixture pages, through
// the real child and in this process.

#include <TavixPDF/OCRHelper.h>
#include <TavixPDF/OCRWarmup.h>
#include <TavixPDF/PDFExtractor.h>
#include <TavixPDF/PageOCR.h>

#include <Pdf/PdfDocument.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <cmath>
#include <cstdlib>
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

struct Rendered {
    QImage image;
    QSizeF size;
};

Rendered rendered(const char *name)
{
    const PdfPage page = PdfDocument::open(fixture(name)).page(0);
    return {PageOCR::render(page), page.geometry().displaySize()};
}

// Where a line was drawn: its left edge, its baseline, its size and, when known, its right end;
// points from the top left of the page.
struct Truth {
    QString text;
    double x;
    double baseline;
    double size;
    std::optional<double> right;
};

QJsonObject layoutFile(const char *name)
{
    QFile file(fixture(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The lines of one page layout the fixture tool wrote.
QList<Truth> layoutTruth(const QJsonObject &layout)
{
    QList<Truth> lines;
    for (const QJsonValue &v : layout.value("lines").toArray()) {
        const QJsonObject line = v.toObject();
        const QJsonArray xs = line.value("x").toArray();
        lines.append({line.value("text").toString(), xs.first().toDouble(), line.value("baseline").toDouble(),
                      line.value("size").toDouble(), xs.last().toDouble()});
    }
    return lines;
}

QList<Truth> twoColumnTruth()
{
    return layoutTruth(layoutFile("two-column.json"));
}

QList<Truth> scanTruth()
{
    return {
        {"Harbour Log", 72, 120, 20, {}},
        {"The harbour master keeps a log of every tide.", 72, 160, 16, {}},
        {"Wind from the west raised the water by a hand.", 72, 188, 16, {}},
        {"Boats left at dawn and came back before noon.", 72, 216, 16, {}},
        {"The gauge was read every fifteen minutes.", 72, 244, 16, {}},
    };
}

QStringList texts(const QList<TextSegment> &segments)
{
    QStringList out;
    for (const TextSegment &s : segments)
        out.append(s.text);
    return out;
}

QStringList texts(const QList<Truth> &lines)
{
    QStringList out;
    for (const Truth &t : lines)
        out.append(t.text);
    return out;
}

// Each box within a couple of points of where its line was drawn: the left edge and (when known)
// the right end, the bottom between the baseline and the descenders, the top between the
// x-height and the ascenders.
void expectBoxesNearTruth(const QList<TextSegment> &found, const QList<Truth> &truth, bool rightEdges,
                          const QString &movedSideways = {})
{
    ASSERT_EQ(texts(found), texts(truth));
    for (qsizetype i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(qPrintable(truth[i].text));
        const Box &b = found[i].box;
        const Truth &t = truth[i];
        if (t.text != movedSideways) {
            EXPECT_NEAR(b.x, t.x, 2);
        }
        if (rightEdges && t.right) {
            EXPECT_NEAR(b.x + b.width, *t.right, 2.5);
        }
        EXPECT_GE(b.y + b.height, t.baseline - 1);
        EXPECT_LE(b.y + b.height, t.baseline + 0.3 * t.size);
        EXPECT_GE(b.y, t.baseline - 0.8 * t.size - 1);
        EXPECT_LE(b.y, t.baseline - 0.4 * t.size + 1);
    }
}

TEST(RealRecognition, ReadsTheScanPage)
{
    useRealChild();
    const Rendered scan = rendered("scan.pdf");
    ASSERT_EQ(scan.image.size(), QSize(1700, 2200));
    const QList<TextSegment> found = PageOCR::lines(scan.image, scan.size.width(), scan.size.height(), true);
    expectBoxesNearTruth(found, scanTruth(), false);
    EXPECT_NEAR(found.value(1).fontSize, 16, 1);
    EXPECT_EQ(PageOCR::lost(), 0);
}

TEST(RealRecognition, ReadsATwoColumnPageColumnByColumn)
{
    useRealChild();
    const Rendered page = rendered("two-column.pdf");
    expectBoxesNearTruth(PageOCR::lines(page.image, page.size.width(), page.size.height(), false), twoColumnTruth(), true);
}

TEST(RealRecognition, StraightensAPageTiltedByOneDegree)
{
    useRealChild();
    const Rendered page = rendered("two-column.pdf");
    // Turned a degree counter-clockwise, as a sheet laid askew on a scanner.
    QImage tilted(page.image.size(), QImage::Format_RGB32);
    tilted.fill(Qt::white);
    QPainter painter(&tilted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(tilted.width() / 2.0, tilted.height() / 2.0);
    painter.rotate(-1);
    painter.translate(-tilted.width() / 2.0, -tilted.height() / 2.0);
    painter.drawImage(0, 0, page.image);
    painter.end();

    // Upright boxes. Straightened pages are read with a clear margin along column gutters, which
    // trims right ends near the gutter and moves the folio, which sits in it.
    expectBoxesNearTruth(PageOCR::lines(tilted, page.size.width(), page.size.height(), true), twoColumnTruth(), false,
                         QStringLiteral("41"));
}

// Scans stored turned by a quarter, a half and three quarters against how they are shown: every
// line is read, with its box where it lies as shown, on a page as wide and high as it is shown.
TEST(RealRecognition, ReadsScansStoredTurnedAsTheyAreShown)
{
    useRealChild();
    const std::optional<PDFExtractor::Result> read =
        PDFExtractor::read(fixture("scan-turned.pdf"), &PDFExtractor::recognition);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->imageOnlyPages, (QList<int>{0, 1, 2}));
    const QJsonArray layouts = layoutFile("scan-turned.json").value("pages").toArray();
    ASSERT_EQ(read->pages.size(), 3);
    ASSERT_EQ(layouts.size(), 3);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const PageInput &page = read->pages[p];
        EXPECT_EQ(page.width, 612);
        EXPECT_EQ(page.height, 792);
        expectBoxesNearTruth(page.segments, layoutTruth(layouts[p].toObject()), false);
    }
    EXPECT_EQ(PageOCR::lost(), 0);
}

TEST(RealRecognition, RecognisesInThisProcessWithoutAChild)
{
    PageOCR::resetForTesting(nullptr);
    const Rendered scan = rendered("scan.pdf");
    expectBoxesNearTruth(PageOCR::lines(scan.image, scan.size.width(), scan.size.height(), true), scanTruth(), false);
    EXPECT_TRUE(PageOCR::answered());
}

TEST(RealRecognition, TheWarmUpSampleReads)
{
    const QImage sample = OCRWarmup::sample();
    ASSERT_EQ(sample.size(), QSize(600, 80));
    const Ocr::Recognition r = Ocr::makeTesseract()->recognize(sample);
    ASSERT_EQ(r.status, Ocr::Recognition::Status::recognized);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0].text, QStringLiteral("Reading a page of text"));
    // Drawn with its baseline 25 pixels above the bottom and starting 20 pixels in.
    EXPECT_NEAR(r.lines[0].bottomLeft.y * 80, 25, 2);
    EXPECT_NEAR(r.lines[0].box.x * 600, 20, 2);
}

TEST(RealRecognition, ARecognizerWithoutLanguageDataIsUnavailableNotEmpty)
{
    const QByteArray saved = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", "/nonexistent");
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    // In this process, and through the child, which inherits the setting.
    PageOCR::resetForTesting(nullptr);
    PageOCR::Tally tally;
    EXPECT_TRUE(PageOCR::read(page, 10, 10).isEmpty());
    useRealChild();
    EXPECT_TRUE(PageOCR::read(page, 10, 10).isEmpty());
    EXPECT_EQ(PageOCR::unavailable(), 1);
    EXPECT_EQ(tally.unavailable(), 2);
    EXPECT_EQ(tally.lost(), 0);
    EXPECT_FALSE(PageOCR::answered());
    EXPECT_FALSE(OCRWarmup::run());
    if (saved.isNull())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", saved);
}

// The engine is a module loaded on first use: without it recognition is unavailable, and the
// reason (a missing file, or a file the loader refuses) is said on standard error.
TEST(RealRecognition, WithoutItsEngineModuleRecognitionIsUnavailableAndSaysWhy)
{
    const QString missing = QStringLiteral("/nonexistent/lorewick-tesseract.so");
    const QString notAModule = QStringLiteral(LW_FIXTURES "/not-a-pdf.pdf");
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    testing::internal::CaptureStderr();
    const Ocr::Recognition r = Ocr::makeTesseract({missing, notAModule})->recognize(page);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, Ocr::Recognition::Status::unavailable);
    EXPECT_EQ(said.rfind("text recognition cannot start: " + missing.toStdString() + " is missing; ", 0), 0u) << said;
    EXPECT_NE(said.find(notAModule.toStdString()), std::string::npos) << said;
    EXPECT_EQ(said.back(), '\n');

    // The module where the build put it serves.
    ASSERT_FALSE(Ocr::tesseractModulePaths().isEmpty());
    EXPECT_TRUE(QFile::exists(Ocr::tesseractModulePaths().constLast()));
    EXPECT_EQ(Ocr::makeTesseract()->recognize(page).status, Ocr::Recognition::Status::recognized);
}

} // namespace
