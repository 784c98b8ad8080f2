#pragma once
// The neural voice's folder on disk: whether the model is installed (its ".complete" marker),
// failure marking, and removal of the folder.

#include <ReadAloudKokoro/KokoroError.h>
#include <QObject>
#include <optional>

class KokoroRuntime;
class KokoroClipCache;

class KokoroModelStore final : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { downloading, failed, notInstalled, installed, damaged };
        Kind kind = Kind::notInstalled;
        std::optional<double> progress;   // downloading
        QString message;                  // failed
        bool operator==(const State &) const = default;
    };

    KokoroModelStore(QString root, KokoroRuntime &runtime, KokoroClipCache &cache, QObject *parent = nullptr);
    static KokoroModelStore &shared();

    const State &state() const { return m_state; }
    bool isPreparing() const { return m_preparing; }
    void setPreparing(bool preparing);
    bool failedThisRun() const { return m_failedThisRun; }
    const QString &root() const { return m_root; }

    // What stops reading aloud before the files go; kept from the last removal request.
    void setStopReading(std::function<void()> stop) { m_stopReading = std::move(stop); }
    // An installer's running task (this program starts none), with its cancel action.
    bool hasTask() const { return bool(m_task); }
    void setTask(std::function<void()> cancel) { m_task = std::move(cancel); }
    void cancelTask();

    void markFailed(const std::optional<KokoroError> &error);
    // Stops reading, waits for running syntheses, unloads, empties the clip cache, then deletes
    // the folder once no synthesis runs; `done` (for tests) runs at the end.
    void remove(std::function<void()> done = {});

signals:
    void changed();

private:
    void setState(State state);
    void deleteFiles();

    QString m_root;
    KokoroRuntime &m_runtime;
    KokoroClipCache &m_cache;
    State m_state;
    bool m_preparing = false;
    bool m_failedThisRun = false;
    std::function<void()> m_stopReading;
    std::function<void()> m_task;
};

// Holding the engine while reading, releasing and unloading it, one job after another.
class ReadAloudModels final : public QObject {
    Q_OBJECT
public:
    explicit ReadAloudModels(KokoroRuntime &runtime, QObject *parent = nullptr);
    static ReadAloudModels &shared();

    void setHeld(bool held);
    void unloadNow();
    bool watchesMemoryPressure() const { return m_pressure; }

private:
    using Job = std::function<void(std::function<void()> finished)>;
    void then(Job job);
    void runNext();
    void watchMemoryPressure();

    KokoroRuntime &m_runtime;
    QList<Job> m_jobs;
    bool m_running = false;
    bool m_pressure = false;
};
