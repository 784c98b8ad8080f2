#pragma once
// The one front of the neural voice for the toolbar, the read engine and the audio export: the
// chosen engine and voice, the status, neural settings, the output that falls back to the system
// voice, removal of the voice files, holding the engine and clips for export.

#include <ReadAloudKokoro/KokoroError.h>
#include <ReadAloudKokoro/KokoroVoices.h>
#include <Core/ReadAloudSettings.h>
#include <QObject>
#include <memory>

class Defaults;
class KokoroModelStore;
class ReadAloudModels;
class SpeechOutput;

class KokoroReader final : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class Kind { downloading, failed, unsupported, notInstalled, installed, damaged };
        Kind kind = Kind::unsupported;
        std::optional<double> progress;
        QString message;
        bool operator==(const Status &) const = default;
    };

    static inline const QString downloadSize = QStringLiteral("135 MB");
    static inline const QString engineKey = QStringLiteral("readaloud.speech.engine");
    static inline const QString voiceKey = QStringLiteral("readaloud.speech.kokoroVoice");

    // `offered`: whether this machine has the neural engine (it ships with none).
    KokoroReader(KokoroModelStore &store, ReadAloudModels &models, KokoroSynthesizing &clips, Defaults &defaults,
                 bool offered = neuralVoiceOfferedHere(), QObject *parent = nullptr);
    static KokoroReader &shared();
    static bool neuralVoiceOfferedHere();
    static const QList<KokoroVoice> &voices() { return KokoroVoices::all(); }

    // Told the note to show when the neural voice failed and the system voice took over.
    std::function<void(const QString &)> onFailure;
    // Makes the neural speech output where the voice is offered.
    std::function<std::shared_ptr<SpeechOutput>()> makeNeuralOutput;

    Status status() const;
    bool isReady() const;
    bool isPreparing() const;
    QString folder() const;
    bool wantsKokoro() const;
    void setWantsKokoro(bool wants);
    QString voice() const;
    void setVoice(const QString &id);
    ReadAloudEngine engine() const;
    ReadAloudSettings settings(double speed, std::optional<float> volume) const;
    void download() {}
    void warm() {}
    void cancelDownload();
    void remove(std::function<void()> stopReading);
    // The router over the system output, with the neural voice's maker and fall-back.
    std::shared_ptr<SpeechOutput> makeOutput(std::shared_ptr<SpeechOutput> system);
    void setHeld(bool held);
    void unloadNow();
    // A whole clip for the audio export, called from the export's own thread while the main
    // thread runs its event loop. Throws KokoroError: notInstalled where the voice is not
    // offered, timedOut when no clip came within `timeout` seconds.
    KokoroClip exportClip(const PreparedUtterance &utterance, double timeout);

signals:
    void changed();

private:
    void report(const KokoroError &error);

    KokoroModelStore &m_store;
    ReadAloudModels &m_models;
    KokoroSynthesizing &m_clips;
    Defaults &m_defaults;
    bool m_offered;
};
