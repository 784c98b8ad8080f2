/*
 * Keeps the install state of the voice files, judged by a marker file in their folder, and removes
 * them in a fixed order: wait out busy work, unload, empty the clip cache, wait for idle, delete.
 * Each step runs in the callback of the one before and first checks that the store still exists.
 * ReadAloudModels lines up hold and unload jobs for the same runtime, each starting the next when
 * it reports that it has finished.
 */
#include <ReadAloudKokoro/KokoroModelStore.h>

#include <ReadAloudKokoro/KokoroClipCache.h>
#include <ReadAloudKokoro/KokoroFolders.h>
#include <ReadAloudKokoro/KokoroRuntime.h>
#include <Foundation/Defaults.h>
#include <Foundation/Files.h>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {
QString marker(const QString &root)
{
    return root + QStringLiteral("/.complete");
}
} // namespace

KokoroModelStore::KokoroModelStore(QString root, KokoroRuntime &runtime, KokoroClipCache &cache, QObject *parent)
    : QObject(parent), m_root(std::move(root)), m_runtime(runtime), m_cache(cache)
{
    m_state.kind = QFileInfo::exists(marker(m_root)) ? State::Kind::installed : State::Kind::notInstalled;
}

KokoroModelStore &KokoroModelStore::shared()
{
    // Never deleted, so references to it stay valid while other statics are torn down at exit.
    static KokoroModelStore *store =
        new KokoroModelStore(KokoroRuntime::shared().root(), KokoroRuntime::shared(), KokoroRuntime::cache());
    return *store;
}

void KokoroModelStore::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit changed();
}

void KokoroModelStore::setPreparing(bool preparing)
{
    if (preparing == m_preparing)
        return;
    m_preparing = preparing;
    emit changed();
}

void KokoroModelStore::cancelTask()
{
    // Emptied before the call, so a cancel that comes back here finds nothing and runs once.
    if (const auto cancel = std::exchange(m_task, nullptr))
        cancel();
}

void KokoroModelStore::markFailed(const std::optional<KokoroError> &error)
{
    if (!m_failedThisRun) {
        m_failedThisRun = true;
        emit changed();
    }
    // Without the marker the next start finds the voice not installed. While a task is running,
    // marker and state are left alone.
    if (error && error->kind == KokoroError::Kind::damaged && !m_task) {
        QFile::remove(marker(m_root));
        setState({State::Kind::damaged, {}, {}});
    }
}

void KokoroModelStore::remove(std::function<void()> done)
{
    // A running task makes this return without calling done, so a caller must not count on an
    // answer.
    if (m_task)
        return;
    if (m_stopReading)
        m_stopReading();
    QPointer<KokoroModelStore> self(this);
    m_runtime.waitWhileBusy(200, [self, done] {
        if (!self)
            return;
        self->m_runtime.unload([self, done] {
            if (!self)
                return;
            self->m_cache.removeAll();
            // Files are deleted only when no synthesis reads them any more.
            self->m_runtime.whenIdle([self, done] {
                if (!self)
                    return;
                self->deleteFiles();
                self->setState({State::Kind::notInstalled, {}, {}});
                if (done)
                    done();
            });
        });
    });
}

void KokoroModelStore::deleteFiles()
{
    if (KokoroFolders::mayDelete(m_root, KokoroFolders::mainBundleID()))
        Files::removeTree(m_root);
}

ReadAloudModels::ReadAloudModels(KokoroRuntime &runtime, QObject *parent) : QObject(parent), m_runtime(runtime) {}

ReadAloudModels &ReadAloudModels::shared()
{
    static ReadAloudModels *models = new ReadAloudModels(KokoroRuntime::shared());
    return *models;
}

// A job must call its callback exactly once. Without the call the jobs behind it never start; a
// second call could start two side by side.
void ReadAloudModels::then(Job job)
{
    m_jobs.append(std::move(job));
    if (!m_running)
        runNext();
}

void ReadAloudModels::runNext()
{
    if (m_jobs.isEmpty()) {
        m_running = false;
        return;
    }
    m_running = true;
    // Taken off the list before it runs, while m_running stays true, so a job added from inside it
    // waits its turn.
    const Job job = m_jobs.takeFirst();
    QPointer<ReadAloudModels> self(this);
    job([self] {
        if (self)
            self->runNext();
    });
}

void ReadAloudModels::setHeld(bool held)
{
    if (held)
        watchMemoryPressure();
    // Queued rather than applied at once, so a hold asked for after unloadNow takes effect when
    // that unload has finished.
    then([this, held](std::function<void()> finished) {
        m_runtime.setHeld(held);
        finished();
    });
}

void ReadAloudModels::unloadNow()
{
    then([this](std::function<void()> finished) {
        m_runtime.setHeld(false);
        // finished goes to unload itself, which keeps the next job waiting until the unload
        // reports back.
        m_runtime.waitWhileBusy(200, [this, finished] { m_runtime.unload(finished); });
    });
}

void ReadAloudModels::watchMemoryPressure()
{
    // Once recorded, the setting is not read again; while it is off, each new hold checks it
    // afresh.
    if (m_pressure)
        return;
    if (!ReadAloudTuning::boolean(QStringLiteral("MEMORY_PRESSURE"), false, Defaults::standard()))
        return;
    // This system sends no memory-pressure events, and without the neural voice there would be
    // nothing to give back: the watch only records that it was asked for.
    m_pressure = true;
}
