#pragma once
// Where the neural voice keeps its files, which of its folders may be deleted, the stored engine
// choice and tuning values from the environment and the user defaults.

#include <Core/ReadAloudSettings.h>
#include <QString>
#include <optional>

class Defaults;

namespace KokoroFolders {
// Used when the application has no identifier of its own (a development build).
inline const QString developmentID = QStringLiteral("org.lorewick.Lorewick.dev");

// The application's identifier (organisation domain and name), when it has one.
std::optional<QString> mainBundleID();
// The application's folder for support files: the user's data folder plus the identifier.
QString applicationSupport(const std::optional<QString> &bundleID);
// Only a folder named "Kokoro" below the support folder or the temporary folder, symbolic links
// resolved, may be deleted.
bool mayDelete(const QString &folder, const std::optional<QString> &bundleID);
} // namespace KokoroFolders

namespace ReadAloudVoices {
inline const QString engineKey = QStringLiteral("readaloud.speech.engine");
// The stored engine choice; anything not understood is the system engine.
ReadAloudEngine storedEngine(const Defaults &defaults);
} // namespace ReadAloudVoices

namespace ReadAloudTuning {
// READALOUD_TTS_<NAME> in the environment wins over readaloud.speech.tune.<name> in the defaults.
bool boolean(const QString &name, bool fallback, const Defaults &defaults);
qint64 integer(const QString &name, qint64 fallback, const Defaults &defaults);
} // namespace ReadAloudTuning
