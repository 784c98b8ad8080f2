#pragma once
// A read-aloud position per document path, most recently set first.

#include <QString>
#include <optional>

class Defaults;

namespace ReadAloudBookmarks {
inline const QString key = QStringLiteral("readaloud.speech.positions");
inline constexpr int limit = 50;

std::optional<int> location(const QString &path, const Defaults &defaults);
// Saves a position, or forgets it when the location is absent.
void set(std::optional<int> location, const QString &path, Defaults &defaults);
} // namespace ReadAloudBookmarks
