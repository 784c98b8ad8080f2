#pragma once
// What every self-check shares: the clock its waits and watchdog run on, the report file's form,
// artefact names, and the end of the process. A check that ends the process writes its report,
// flushed and closed, then leaves with `_exit` (no destructor runs): status 0 when the report ends
// with one of the check's normal last lines, 1 when it ends otherwise ("timeout", a line that
// stopped the run early, a failed verdict), 2 when the report could not be written, which is said
// on standard error.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Clock;

namespace CheckFrame {

// The real clock, unless a test put another in (main thread).
Clock &clock();
void setClock(Clock *clock);

// A truth value as reports write it: "true" or "false".
inline QString truth(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The lines joined with "\n", with one final "\n"; UTF-8.
QByteArray reportText(const QStringList &lines);

enum class Write { plain, atomic };
// Writes the whole file, flushed and closed. False when it could not, with the reason said on
// standard error.
bool write(const QString &path, const QByteArray &bytes, Write how);

// An artefact's name: the report path with a further extension ("q.txt", "inserted.pdf" gives
// "q.txt.inserted.pdf").
QString artefact(const QString &report, const QString &suffix);

// Writes the report, then ends the process as said above.
[[noreturn]] void finish(const QString &out, const QStringList &lines, bool normal, Write how);
// Ends the process as said above, for a report written earlier (or not, when `written` is false).
[[noreturn]] void leave(bool written, bool normal);

} // namespace CheckFrame

// The findings of a reporting check, shared by its script and its watchdog.
struct CheckReport {
    QString out;
    CheckFrame::Write how = CheckFrame::Write::plain;
    QStringList lines;
    // The last lines of a report that ends normally.
    QStringList normalEnds;

    // Writes the report and ends the process.
    [[noreturn]] void finish() const;
};

namespace CheckFrame {

// After `seconds` on the check clock, appends "timeout" to the report and calls `finish`, which
// never returns. Never cancelled: a check that finished first has already ended the process.
void watchdog(double seconds, std::shared_ptr<CheckReport> report, std::function<void()> finish);

} // namespace CheckFrame
