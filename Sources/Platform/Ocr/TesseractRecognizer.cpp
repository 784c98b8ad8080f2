// Tesseract behind the Recognizer interface. Built as a module of its own, which
// makeTesseract() (TesseractModule.cpp) loads when a recognizer is first made.

#include "Recognizer.h"

#include <QImage>
#include <atomic>
#include <memory>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

namespace Ocr {
namespace {

// Pages reach the recognizer rendered at 200 pixels per inch; telling Tesseract so keeps it from
// guessing the resolution (and warning about it) on every pass.
constexpr int pixelsPerInch = 200;

class TesseractRecognizer final : public Recognizer {
public:
    Recognition recognize(const QImage &image) override
    {
        m_cancelled = false;
        // One thread per pass. The engine's parallel loops gain little on a page of text, and on a
        // busy machine their spinning workers make a page take many times longer; passes that
        // should run side by side run on threads of their own. The limit belongs to the thread
        // that sets it, and passes may come on a new thread each time.
        omp_set_max_active_levels(0);
        if (!start())
            return {Recognition::Status::unavailable, {}};
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            return {Recognition::Status::failed, {}};

        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        if (grey.isNull())
            return {Recognition::Status::failed, {}};
        const double w = grey.width();
        const double h = grey.height();

        m_api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        m_api->SetSourceResolution(pixelsPerInch);

        tesseract::ETEXT_DESC monitor;
        monitor.cancel = [](void *self, int) { return static_cast<TesseractRecognizer *>(self)->m_cancelled.load(); };
        monitor.cancel_this = this;
        const int status = m_api->Recognize(&monitor);
        if (status != 0 || m_cancelled) {
            m_api->Clear();
            return {Recognition::Status::failed, {}};
        }

        Recognition result{Recognition::Status::recognized, {}};
        std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
        constexpr auto level = tesseract::RIL_TEXTLINE;
        if (it && !it->Empty(level)) {
            do {
                if (it->Empty(level))
                    continue;
                std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
                QString text = utf8 ? QString::fromUtf8(utf8.get()) : QString();
                // Tesseract ends every line with a line break; it is not part of the line's text.
                while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
                    text.chop(1);
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!it->BoundingBox(level, &left, &top, &right, &bottom))
                    continue;
                int x1 = left, y1 = bottom, x2 = right, y2 = bottom;
                if (!it->Baseline(level, &x1, &y1, &x2, &y2)) {
                    x1 = left;
                    x2 = right;
                    y1 = y2 = bottom;
                }
                Line line;
                line.text = text;
                line.box = {left / w, 1 - bottom / h, (right - left) / w, (bottom - top) / h};
                line.bottomLeft = {x1 / w, 1 - y1 / h};
                line.bottomRight = {x2 / w, 1 - y2 / h};
                result.lines.append(line);
            } while (it->Next(level));
        }
        m_api->Clear();
        return result;
    }

    void cancel() override { m_cancelled = true; }

private:
    bool start()
    {
        if (m_api)
            return true;
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        // Tesseract's own diagnostics would otherwise land on the standard error of every run.
        api->SetVariable("debug_file", "/dev/null");
        if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
            return false;
        api->SetPageSegMode(tesseract::PSM_AUTO);
        m_api = std::move(api);
        return true;
    }

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    std::atomic<bool> m_cancelled{false};
};

} // namespace

} // namespace Ocr

// The module's one entry point, found by makeTesseract().
extern "C" __attribute__((visibility("default"))) Ocr::Recognizer *lorewickMakeTesseract()
{
    return new Ocr::TesseractRecognizer;
}
