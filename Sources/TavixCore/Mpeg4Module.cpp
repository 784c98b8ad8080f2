/*
 * Loads the encoder's module on the first call and keeps its function table for later calls, under
 * a lock so that two threads do not load it together.
 */
#include <TavixCore/Mpeg4Audio.h>

#include <Foundation/Modules.h>

#include <mutex>

const Mpeg4Audio &mpeg4Audio()
{
    static std::mutex lock;
    static const Mpeg4Audio *loaded = nullptr;
    std::lock_guard guard(lock);
    // A failed load throws before `loaded` is set, so the next call tries again.
    if (!loaded) {
        QStringList failures;
        const auto entry = reinterpret_cast<const Mpeg4Audio *(*)()>(Modules::entry(
            Modules::paths(QStringLiteral(LW_MPEG4_MODULE_NAME), QStringLiteral(LW_MPEG4_MODULE)), "lorewickMpeg4Audio",
            failures));
        if (!entry)
            throw AudioExportFileError{QStringLiteral("the audio encoder cannot be loaded: %1")
                                           .arg(failures.isEmpty() ? QStringLiteral("no module to load")
                                                                   : failures.join(QStringLiteral("; ")))};
        loaded = entry();
    }
    return *loaded;
}
