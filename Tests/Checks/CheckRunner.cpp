// Runs one check of the table as a real launch of the application under Xvfb, and judges it:
//   check-runner LOREWICK FIXTURES RUNS-FOLDER NAME
// The run gets a fresh folder with copies of its fixtures, made ready by its setup commands, and its
// own HOME and XDG folders; the application runs in a process group of its own, which is ended once
// it exits, once a run that stays open has a complete report that no longer changes, or at the
// run's limit. Its standard error is kept beside the folder, judged and shown. The folder is
// removed afterwards (a check's `_exit` leaves its temporary files).

#include "Runs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <csignal>
#include <cstdio>

#include <sys/types.h>
#include <unistd.h>

namespace {

void say(const QString &text) { std::fputs(qPrintable(text + u'\n'), stdout); }

// No value means the file could not be opened, which callers treat differently from an empty file.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Set by main before any command runs. It is absolute because commands start in the run's folder,
// where a relative path would lead elsewhere.
QString fixturesDir;

// Fills in the places in each argument: with a folder /tmp/r/annotate, "{dir}/x.png" becomes
// "/tmp/r/annotate/x.png".
QStringList substituted(const QStringList &arguments, const QString &dir)
{
    QStringList out;
    for (const QString &argument : arguments)
        out << QString(argument).replace(QStringLiteral("{dir}"), dir).replace(QStringLiteral("{fixtures}"), fixturesDir);
    return out;
}

QProcessEnvironment environmentFor(const CheckRun &run, const QString &dir)
{
    // Starts from the runner's own environment, so PATH and the like stay, but drops inherited
    // TAVIX_ and XDG_ variables, which could steer the application or lead it to the user's own
    // files. keys() returns a copy, so removing entries inside the loop is fine.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys())
        if (name.startsWith(QLatin1String("TAVIX_")) || name.startsWith(QLatin1String("XDG_")))
            environment.remove(name);
    const QString home = dir + QStringLiteral("/home");
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/run"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // Inserted last, so a run can override any of the settings above.
    for (const auto &[name, value] : run.environment)
        environment.insert(name, value);
    return environment;
}

bool prepare(const CheckRun &run, const QString &fixtures, const QString &dir)
{
    // An interrupted run may have left its folder. QFile::copy does not overwrite, so an old copy
    // of a fixture would make the copying fail.
    QDir(dir).removeRecursively();
    if (!QDir().mkpath(dir + QStringLiteral("/home")) || !QDir().mkpath(dir + QStringLiteral("/run")))
        return false;
    // The XDG runtime folder must belong to the user with access for nobody else, and Qt checks
    // this.
    QFile::setPermissions(dir + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A fixture in a folder of the fixtures lands in the run's folder itself.
    for (const QString &fixture : run.fixtures)
        if (!QFile::copy(fixtures + u'/' + fixture, dir + u'/' + QFileInfo(fixture).fileName())) {
            say(QStringLiteral("cannot copy the fixture %1").arg(fixture));
            return false;
        }
    return true;
}

// Ends the run's process group: politely, then for good.
void endGroup(QProcess &process)
{
    // A negative process id addresses a whole group. This works because launch makes the child the
    // leader of a new session, so its process id is also its group's id.
    const qint64 pid = process.processId();
    // processId() is 0 when no process is running, and kill with 0 would signal the runner's own
    // group.
    if (pid <= 0)
        return;
    ::kill(-pid_t(pid), SIGTERM);
    // SIGTERM leaves three seconds for an orderly end; SIGKILL cannot be caught. The second wait
    // lets QProcess collect the killed child before it is destroyed.
    if (!process.waitForFinished(3000)) {
        ::kill(-pid_t(pid), SIGKILL);
        process.waitForFinished(3000);
    }
}

bool isPng(const QByteArray &report) { return report.startsWith("\x89PNG"); }

// A text report ends with its last line's newline, a PNG with its end chunk.
bool complete(const QByteArray &report)
{
    // The last eight bytes of a finished PNG are the four letters of the end chunk's type and its
    // four checksum bytes, so a picture still being written does not match.
    if (isPng(report))
        return report.endsWith(QByteArray("IEND\xae\x42\x60\x82", 8));
    return report.endsWith('\n');
}

// The defaults describe a process that never started. `status` means something only with
// `byItself`, and even then -1 stands for a crash.
struct Ended {
    bool byItself = false;
    bool pastLimit = false;
    int status = -1;
};

// Standard error goes to `errors`, beside the folder.
Ended launch(const CheckRun &run, const QString &lorewick, const QString &dir, const QString &errors)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessEnvironment(environmentFor(run, dir));
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setStandardErrorFile(errors);
    // Runs in the child between fork and exec. The new session gives xvfb-run and what it starts
    // one process group, which endGroup relies on.
    process.setChildProcessModifier([] { ::setsid(); });
    // With -a xvfb-run looks for a free display number, so runs at the same time do not collide.
    QStringList command = QStringList{QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("-s"),
                                      QStringLiteral("-screen 0 1920x1200x24"), lorewick}
        + substituted(run.arguments, dir);
    // A new network namespace has no connection to the outside. Making one this way needs root, so
    // for another user the command stays as it is.
    if (run.offline && ::geteuid() == 0)
        command = QStringList{QStringLiteral("unshare"), QStringLiteral("--net")} + command;
    // start() takes the list by reference, so it sees the arguments that are left once takeFirst()
    // has removed the program.
    process.start(command.takeFirst(), command);
    Ended ended;
    if (!process.waitForStarted(10000)) {
        say(QStringLiteral("xvfb-run did not start: ") + process.errorString());
        return ended;
    }
    const QString report = dir + u'/' + run.report;
    QElapsedTimer running;
    running.start();
    // Empty like a report that does not exist yet. The first report seen therefore differs from it
    // and starts `unchanged` before its elapsed time is ever read.
    std::optional<QByteArray> lastSeen;
    QElapsedTimer unchanged;
    while (true) {
        // Also sets the pace of the loop: without an exit it returns after 200 ms, and the report
        // and the limit are looked at again.
        if (process.waitForFinished(200)) {
            ended.byItself = true;
            ended.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
            break;
        }
        // A text report ends in a newline after every line, so being complete is not enough; the
        // bytes must also stay the same for a second. A report last seen to change at 2.0 s ends
        // the run at about 3.0 s.
        if (run.staysOpen) {
            const std::optional<QByteArray> now = readFile(report);
            if (now != lastSeen) {
                lastSeen = now;
                unchanged.start();
            } else if (now && complete(*now) && unchanged.elapsed() >= 1000) {
                break;
            }
        }
        // The limit is in seconds, so 120 gives 120000 ms. It is tested last: a run that has just
        // exited or settled is not counted as late.
        if (running.elapsed() > qint64(run.limit * 1000)) {
            ended.pastLimit = true;
            break;
        }
    }
    endGroup(process);
    return ended;
}

// Serves both setup and judging; an empty list means that the command did as expected.
QStringList follow(const Judge::Command &command, const QString &dir)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(command.program, substituted(command.arguments, dir));
    const QString name = command.program + u' ' + command.arguments.join(u' ');
    // Also false when the program could not be started, so a missing tool is reported here. Each
    // command gets 60 s.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {QStringLiteral("%1 did not finish").arg(name)};
    QStringList wrong;
    if (process.exitCode() != command.status)
        wrong << QStringLiteral("%1 ended with %2").arg(name).arg(process.exitCode());
    // An empty expected output means that the output is not judged; otherwise one matching line is
    // enough.
    if (!command.output.isEmpty()
        && !Judge::match(QString::fromUtf8(process.readAllStandardOutput()).split(u'\n'), command.output))
        wrong << QStringLiteral("%1 wrote no line %2").arg(name, command.output);
    return wrong;
}

} // namespace

// Ends with 0 when nothing is wrong, 1 for a fault or a folder that could not be prepared, and 2
// for wrong arguments or an unknown name.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        say(QStringLiteral("usage: check-runner LOREWICK FIXTURES RUNS-FOLDER NAME"));
        return 2;
    }
    const QString lorewick = arguments[1], fixtures = arguments[2], name = arguments[4];
    fixturesDir = QDir(fixtures).absolutePath();
    // `run` points into this list, so the list has to live until the end of main.
    const QList<CheckRun> &runs = checkRuns();
    const auto run = std::find_if(runs.begin(), runs.end(), [&](const CheckRun &r) { return r.name == name; });
    if (run == runs.end()) {
        say(QStringLiteral("no run named %1").arg(name));
        return 2;
    }
    // Absolute, since the application and the commands start inside this folder.
    const QString dir = QDir(arguments[3]).absoluteFilePath(name);
    if (!prepare(*run, fixtures, dir))
        return 1;
    for (const Judge::Command &command : run->setup)
        if (const QStringList wrong = follow(command, dir); !wrong.isEmpty()) {
            say(QStringLiteral("the run's folder could not be prepared: ") + wrong.join(QStringLiteral("; ")));
            return 1;
        }
    const QString errorsFile = dir + QStringLiteral(".stderr");
    const Ended ended = launch(*run, lorewick, dir, errorsFile);
    // Read before the expected commands run, so nothing they do in the folder can change what is
    // judged.
    const std::optional<QByteArray> report = readFile(dir + u'/' + run->report);
    const QString errors = QString::fromUtf8(readFile(errorsFile).value_or(QByteArray()));
    QFile::remove(errorsFile);
    QStringList wrong;
    if (ended.pastLimit)
        wrong << QStringLiteral("the run went past its limit of %1 s").arg(run->limit);
    else if (!run->staysOpen && !ended.byItself)
        wrong << QStringLiteral("the run did not end");
    // A process ended by the runner has no status of its own to compare.
    if (run->expect.status && ended.byItself && ended.status != *run->expect.status)
        wrong << QStringLiteral("exit status %1, not %2").arg(ended.status).arg(*run->expect.status);
    // A missing report goes to the judge as well, since a run may expect none.
    if (!report || !isPng(*report)) // a picture is judged by the folder's rules
        wrong += Judge::lines(run->expect, report);
    for (const QString &file : run->expect.files)
        if (!QFile::exists(dir + u'/' + file))
            wrong << QStringLiteral("no file %1").arg(file);
    for (const QString &file : run->expect.noFiles)
        if (QFile::exists(dir + u'/' + file))
            wrong << QStringLiteral("a file %1 is there").arg(file);
    // Commands and folder rules work on the files themselves, so they have to come before the
    // folder is removed.
    for (const Judge::Command &command : run->expect.commands)
        wrong += follow(command, dir);
    for (const auto &rule : run->expect.folder)
        if (const std::optional<QString> fault = rule(dir))
            wrong << *fault;
    for (const QString &missing : Judge::inOrder(run->expect.errors, errors.split(u'\n')))
        wrong << QStringLiteral("standard error: ") + missing;

    say(QStringLiteral("--- report %1").arg(run->report));
    if (!report)
        say(QStringLiteral("(none)"));
    else if (isPng(*report))
        say(QStringLiteral("(a PNG of %1 bytes)").arg(report->size()));
    else
        say(QString::fromUtf8(*report).trimmed());
    if (!errors.isEmpty())
        say(QStringLiteral("--- standard error\n") + errors.trimmed());
    for (const QString &line : wrong)
        say(QStringLiteral("WRONG: ") + line);
    // Done for failed runs too; what was printed above is all that remains of them.
    QDir(dir).removeRecursively();
    return wrong.isEmpty() ? 0 : 1;
}
