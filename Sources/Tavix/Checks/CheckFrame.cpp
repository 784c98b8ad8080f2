/*
 * Gives the checks a replaceable clock, writes their reports and ends the process with a status
 * drawn from the result. A finished report passes from its lines to bytes, to the file and then to
 * the exit. The file must be complete before that exit, because nothing is flushed or destroyed
 * afterwards.
 */
#include "CheckFrame.h"

#include <Foundation/Clock.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <unistd.h>

namespace {

Clock *checkClock = nullptr;

void say(const QString &line)
{
    const QByteArray bytes = (line + u'\n').toLocal8Bit();
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
}

bool writeAll(QFileDevice &file, const QByteArray &bytes)
{
    // A short write counts as a failure, and the flush hands Qt's buffer to the system.
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

namespace CheckFrame {

Clock &clock() { return checkClock ? *checkClock : Clock::real(); }

void setClock(Clock *clock) { checkClock = clock; }

QByteArray reportText(const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + '\n';
    return text;
}

bool write(const QString &path, const QByteArray &bytes, Write how)
{
    QString error;
    if (how == Write::atomic) {
        QSaveFile file(path);
        // The bytes go to a temporary file that commit() moves into place, so a failure leaves the
        // earlier file at the path untouched.
        if (file.open(QIODevice::WriteOnly) && writeAll(file, bytes) && file.commit())
            return true;
        error = file.errorString();
    } else {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && writeAll(file, bytes)) {
            file.close();
            // Asked after closing, so that an error raised by the close itself also counts.
            if (file.error() == QFileDevice::NoError)
                return true;
        }
        error = file.errorString();
    }
    say(QStringLiteral("lorewick: cannot write %1: %2").arg(path, error));
    return false;
}

QString artefact(const QString &report, const QString &suffix) { return report + u'.' + suffix; }

void finish(const QString &out, const QStringList &lines, bool normal, Write how)
{
    leave(write(out, reportText(lines), how), normal);
}

// A report that was not written gives 2 whatever the verdict was.
void leave(bool written, bool normal) { ::_exit(!written ? 2 : normal ? 0 : 1); }

void watchdog(double seconds, std::shared_ptr<CheckReport> report, std::function<void()> finish)
{
    clock().after(seconds, QCoreApplication::instance(), [report = std::move(report), finish = std::move(finish)] {
        report->lines.append(QStringLiteral("timeout"));
        finish();
    });
}

} // namespace CheckFrame

void CheckReport::finish() const
{
    // Only the last line decides, and an empty report is never a normal end.
    const bool normal = !lines.isEmpty() && normalEnds.contains(lines.last());
    CheckFrame::finish(out, lines, normal, how);
}
