#pragma once
// The recognition warm-up: one recognition of a small built-in sample in the background after
// launch, once per build of the application and version of the system, so that the first scanned
// page after an update does not pay for the recognizer's first start. It also says whether the
// machine is still "cold" and whether a page has been recognising long enough on a cold machine
// that the user should be told recognition is being prepared.

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

class Defaults;

namespace OCRWarmup {

// Holds the stamp of the build and system for which the warm-up last succeeded.
inline const QString defaultsKey = QStringLiteral("ocrWarmedFor");

// "<version> (<build>) on <system>"; a missing version or build is written "-".
QString stamp(const std::optional<QString> &shortVersion, const std::optional<QString> &build, const QString &system);
// The stamp of this application on this system.
QString stamp();

// 600 × 80 pixels: "Reading a page of text" in black Times at 36 points on white.
QImage sample();

// Schedules run() after `after` seconds on a background thread when wanted; a run that answers
// stores the stamp (as it is now) in defaults, on the defaults' own thread. Returns at once,
// answering whether a warm-up was scheduled.
bool start(const QStringList &arguments, Defaults &defaults, double after);

// One warm-up recognition on the calling thread; true when recognition answered.
bool run();

bool cold(const Defaults &defaults);
// Seconds since the current stretch of page recognition began; none when nothing is recognising.
std::optional<double> busyFor();
bool showsPreparing(bool cold, std::optional<double> busy, bool stalled, double after);
// Whether to say now that text recognition is being prepared.
bool preparingNow(double after);
bool preparingNow(double after, const Defaults &defaults);
bool wanted(const QStringList &arguments, const std::optional<QString> &last, const QString &stamp);

} // namespace OCRWarmup
