// The recognition child: the application's own executable started with "--ocr-helper".

#include "OCRHelper.h"

#include "OCRHelperFrames.h"
#include "Threads.h"

#include <QtEndian>
#include <csignal>
#include <unistd.h>

namespace {

[[noreturn]] void serveLoop()
{
    std::unique_ptr<Ocr::Recognizer> recognizer = Ocr::makeTesseract();
    for (;;) {
        const std::optional<QByteArray> head = OCRHelperFrames::readExactly(STDIN_FILENO, 12);
        if (!head)
            _exit(0);
        const uint32_t tag = qFromLittleEndian<uint32_t>(head->constData());
        const uint64_t width = qFromLittleEndian<uint32_t>(head->constData() + 4);
        const uint64_t height = qFromLittleEndian<uint32_t>(head->constData() + 8);
        if (tag != OCRHelperFrames::tag || width == 0 || height == 0 || width * height > OCRHelperFrames::maxPixels)
            _exit(2);
        const std::optional<QByteArray> bytes = OCRHelperFrames::readExactly(STDIN_FILENO, width * height * 4);
        if (!bytes)
            _exit(2);
        const QImage image(reinterpret_cast<const uchar *>(bytes->constData()), int(width), int(height),
                           qsizetype(width * 4), QImage::Format_RGBX8888);
        const QByteArray reply = OCRHelperFrames::reply(recognizer->recognize(image));
        if (!OCRHelperFrames::writeAll(STDOUT_FILENO, reply.constData(), size_t(reply.size())))
            _exit(0);
    }
}

} // namespace

void OCRHelper::serve()
{
    signal(SIGPIPE, SIG_IGN);
    // Whatever the parent left open besides the two pipes and standard error is not ours to hold:
    // a pipe end kept here would keep another child from seeing its input end.
    close_range(3, ~0u, 0);
    const pid_t parent = getppid();
    if (!startDetachedThread("tavix.ocr.helper", recognitionStack, [] { serveLoop(); }))
        _exit(1);
    // When the parent goes away the child is adopted by another process; then it ends, even in
    // the middle of a page.
    while (getppid() == parent)
        sleep(1);
    _exit(0);
}
