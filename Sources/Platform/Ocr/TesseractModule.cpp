// Tesseract, Leptonica and the libraries they pull in (about forty) live in a module that is loaded
// when the first recognizer is made: most runs recognise nothing and would otherwise pay for
// loading and initialising all of them at every start.

#include "Recognizer.h"

#include <Foundation/Modules.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <unistd.h>

namespace Ocr {
namespace {

using Factory = Recognizer *(*)();
constexpr const char *entryPoint = "lorewickMakeTesseract";

// Without the module no engine can start: every pass answers unavailable.
class Unavailable final : public Recognizer {
public:
    Recognition recognize(const QImage &) override { return {Recognition::Status::unavailable, {}}; }
    void cancel() override {}
};

// Said once per process, in one write, so that the reason reaches the terminal even from the
// recognition child (which shares its parent's standard error).
void complainOnce(const QString &why)
{
    static std::atomic<bool> said = false;
    if (said.exchange(true))
        return;
    const QByteArray line = QStringLiteral("text recognition cannot start: %1\n").arg(why).toLocal8Bit();
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
}

} // namespace

QStringList tesseractModulePaths()
{
    return Modules::paths(QStringLiteral(LW_TESSERACT_MODULE_NAME), QStringLiteral(LW_TESSERACT_MODULE));
}

std::unique_ptr<Recognizer> makeTesseract(const QStringList &modulePaths)
{
    // Tesseract's static state is not safe to unload, so the module stays loaded; a later load is
    // only a lookup. dlerror is per thread but its text is not safe to read while another thread
    // loads.
    static std::mutex lock;
    std::lock_guard guard(lock);
    QStringList failures;
    if (const auto make = reinterpret_cast<Factory>(Modules::entry(modulePaths, entryPoint, failures)))
        return std::unique_ptr<Recognizer>(make());
    complainOnce(failures.isEmpty() ? QStringLiteral("no engine module to load") : failures.join(QStringLiteral("; ")));
    return std::make_unique<Unavailable>();
}

std::unique_ptr<Recognizer> makeTesseract() { return makeTesseract(tesseractModulePaths()); }

} // namespace Ocr
