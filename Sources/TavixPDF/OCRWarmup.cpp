#include "OCRWarmup.h"

#include "OCRHelper.h"
#include "PDFBytesFile.h"
#include "PageOCR.h"

#include <Foundation/BuildInfo.h>
#include <Foundation/Defaults.h>
#include <Ocr/Recognizer.h>
#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

#include <QPointer>
#include <QSysInfo>
#include <chrono>
#include <thread>

namespace OCRWarmup {

namespace {

// A one-page PDF that shows the sample sentence, drawn by the PDF engine: the warm-up runs before
// any application object exists, where no system fonts can be drawn with.
QByteArray samplePdf()
{
    const QByteArray content = "BT /F1 36 Tf 20 25 Td (Reading a page of text) Tj ET";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 80] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    return PDFBytes::file(objects);
}

} // namespace

QString stamp(const std::optional<QString> &shortVersion, const std::optional<QString> &build, const QString &system)
{
    return shortVersion.value_or(QStringLiteral("-")) + QStringLiteral(" (") + build.value_or(QStringLiteral("-")) +
           QStringLiteral(") on ") + system;
}

QString stamp()
{
    // One version number serves as the short version and as the build number.
    return stamp(BuildInfo::version(), BuildInfo::version(), QSysInfo::prettyProductName());
}

QImage sample()
{
    try {
        PdfRenderOptions options;
        options.scale = 1;
        return PdfDocument::fromBytes(samplePdf()).page(0).render(options);
    } catch (const PdfFailure &) {
        return {};
    }
}

bool wanted(const QStringList &arguments, const std::optional<QString> &last, const QString &stamp)
{
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("--")))
            return false;
    }
    return !last || *last != stamp;
}

bool start(const QStringList &arguments, Defaults &defaults, double after)
{
    const QString now = stamp();
    if (!wanted(arguments, defaults.string(defaultsKey), now))
        return false;
    QPointer<Defaults> target(&defaults);
    std::thread([target, now, after] {
        std::this_thread::sleep_for(std::chrono::duration<double>(after));
        if (!run())
            return;
        QMetaObject::invokeMethod(
            target.data(),
            [target, now] {
                if (target)
                    target->set(defaultsKey, now);
            },
            Qt::QueuedConnection);
    }).detach();
    return true;
}

bool run()
{
    const QImage image = sample();
    if (image.isNull())
        return false;
    if (const std::shared_ptr<OCRHelper> helper = PageOCR::helper()) {
        // Not counted: a slow first start must never stall recognition. It leaves the child
        // started and ready for the first page.
        const OCRHelper::Outcome outcome = helper->read(image, PageOCR::watch()->limit(), std::nullopt, false);
        if (outcome.kind != OCRHelper::Outcome::Kind::lines)
            return false;
    } else if (PageOCR::request()->recognize(image).status != Ocr::Recognition::Status::recognized) {
        return false;
    }
    PageOCR::setAnswered();
    return true;
}

bool cold(const Defaults &defaults)
{
    if (PageOCR::answered())
        return false;
    const std::optional<QString> last = defaults.string(defaultsKey);
    return !last || *last != stamp();
}

std::optional<double> busyFor()
{
    const auto since = PageOCR::busySince();
    if (!since)
        return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - *since).count();
}

bool showsPreparing(bool cold, std::optional<double> busy, bool stalled, double after)
{
    return cold && !stalled && busy && *busy >= after;
}

bool preparingNow(double after)
{
    return preparingNow(after, Defaults::standard());
}

bool preparingNow(double after, const Defaults &defaults)
{
    return showsPreparing(cold(defaults), busyFor(), PageOCR::watch()->stalled(), after);
}

} // namespace OCRWarmup
