// The book as spoken audio: the export on a thread of its own, its progress, its cancel, and the
// scripted export of "--export-audio" with its report.

#include "BookSession.h"

#include "ReadEngine.h"

#include <Foundation/Clock.h>
#include <Foundation/Files.h>
#include <Foundation/Numbers.h>
#include <Core/ReadAloudPrepCache.h>
#include <ReadAloudKokoro/KokoroReader.h>
#include <Speech/Espeak.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>

namespace {

// The neural voice's clip of one sentence may take this long.
constexpr double clipTimeout = 45;

// Turns the exception caught on the export thread into the text of AudioOutcome::failure.
// Rethrowing it lets the handlers sort it by type. The specific types stand before std::exception,
// so an error that also derives from it still gives its own description. Anything that is no
// std::exception falls through to the fixed sentence.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AudioExportError &e) {
        return description(e);
    } catch (const AudioExportFileError &e) {
        return e.detail;
    } catch (const KokoroError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return QStringLiteral("The audio file could not be written.");
}

// Runs `action` on the GUI thread, whether or not the session is still there.
template <typename Action> void onMainThread(Action action)
{
    // The application object is the receiver, not the session, so the action still runs after the
    // session is destroyed. Queued calls to one receiver keep their order: progress posted before
    // the outcome also arrives before it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

} // namespace

void BookSession::setExporting(const QString &text)
{
    if (m_exporting == text)
        return;
    m_exporting = text;
    emit exportingChanged();
}

void BookSession::exportAudio(const QString &to, AudioDone done)
{
    // `exportTask` doubles as the running flag: it is set at the end of this function and cleared
    // on the GUI thread when the outcome arrives.
    if (!plan || exportTask)
        return;
    const ReadAloudSettings settings = m_setup.exportSettings();
    // The utterances are all prepared here on the GUI thread and copied to the worker, so a plan
    // replaced by applyCitations() during the export does not touch them.
    ReadAloudPrepCache prepared(*plan, settings);
    const QList<int> order = SkippingQueue(plan->count(), skipped).order(0);
    QList<PreparedUtterance> utterances;
    utterances.reserve(order.size());
    for (int index : order)
        utterances.append(prepared.prepared(index));
    const std::map<int, QString> headings = AudioExport::headings(plan->chunks(), order);
    // A book without a title has an empty one.
    QString opening = title.value_or(QString());
    // The file name stands in for a missing title: "Tales.Part1.wav" gives "Tales.Part1", since
    // only the last suffix is cut.
    if (opening.isEmpty())
        opening = QFileInfo(to).completeBaseName();
    std::shared_ptr<SpeechRenderer> renderer = m_setup.renderer(settings);

    setExporting(QStringLiteral("Exporting audio"));
    const QPointer<BookSession> self(this);
    // The previous export's thread has ended; it is joined before the next one starts.
    if (m_exporter.joinable())
        m_exporter.join();
    // The thread works on copies and on the shared renderer. `self` is tested only inside the
    // actions posted to the GUI thread, where the session can't vanish between the test and the
    // use.
    m_exporter = std::jthread([self, write = m_setup.writeAudio, utterances, renderer, to, headings, opening,
                               done = std::move(done)](std::stop_token cancel) {
        // Starts at -1 so that 0 percent is published too. Fractions 0.421 and 0.428 both truncate
        // to 42, and the second posts nothing.
        int last = -1;
        const auto progress = [self, &last](double fraction) {
            const int percent = int(std::trunc(fraction * 100));
            if (percent == last)
                return;
            last = percent;
            onMainThread([self, percent] {
                if (self && self->exportTask)
                    self->setExporting(QStringLiteral("Exporting audio, %1%").arg(percent));
            });
        };
        // Stays empty when the writer throws AudioExportCancelled, which is how `done` tells a
        // cancel from a failure.
        std::optional<AudioOutcome> outcome;
        try {
            outcome = AudioOutcome{write(utterances, *renderer, to, headings, opening, progress, cancel), {}};
        } catch (const AudioExportCancelled &) {
        } catch (...) {
            outcome = AudioOutcome{std::nullopt, describe(std::current_exception())};
        }
        // The running flag is cleared before `done` is called, so `done` may start the next export
        // straight away.
        onMainThread([self, done, outcome] {
            if (self) {
                self->setExporting(QString());
                self->exportTask = nullptr;
            }
            if (done)
                done(outcome);
        });
    });
    // Set after the thread has started, yet still before its outcome can clear it: the posted
    // action has to wait until this function returns to the event loop. A cancel only asks the
    // writer to stop, and the flag stays set until the thread has ended its work.
    exportTask = [this] { m_exporter.request_stop(); };
}

void BookSession::exportForCheck(const QString &to)
{
    const QString report = to + QStringLiteral(".report");
    // Taken before exportAudio(), so export_ms includes preparing the utterances as well as
    // rendering and writing.
    const double started = m_setup.clock->now();
    const QString engine = rawValue(m_setup.exportSettings().engine);
    // The callback takes the clock and the engine name by value instead of `this`, because it may
    // run after the session is gone.
    Clock *clock = m_setup.clock;
    exportAudio(to, [report, started, engine, clock](const std::optional<AudioOutcome> &outcome) {
        QString text;
        if (!outcome) {
            text = QStringLiteral("export cancelled\n");
        } else if (!outcome->result) {
            text = u"export failed\nexport_engine "_qs + engine + u"\nreason "_qs + outcome->failure + u'\n';
        } else {
            const AudioExport::Result &result = *outcome->result;
            text = Numbers::format("export_seconds %.2f\nexport_sentences %d\nexport_ms %.0f\nexport_chapters %d\n",
                                   result.seconds, result.sentences, (clock->now() - started) * 1000,
                                   int(result.chapters.size()))
                + u"export_engine "_qs + engine + u"\nexport_rate "_qs
                + QString::number(qint64(std::trunc(result.sampleRate))) + u'\n';
            for (const AudioExport::Chapter &chapter : result.chapters)
                text += Numbers::format("chapter %.3f ", chapter.start) + chapter.title + u'\n';
        }
        (void)Files::replaceAtomically(report, text.toUtf8());
    });
}

void BookSession::useStandardExport(Setup &setup)
{
    setup.exportSettings = [] { return ReadEngine::shared().exportSettings(); };
    setup.renderer = [](const ReadAloudSettings &settings) -> std::unique_ptr<SpeechRenderer> {
        // Kokoro renders clip by clip, each request with its own time limit; every other engine
        // value goes to the eSpeak renderer.
        if (settings.engine == ReadAloudEngine::kokoro)
            return std::make_unique<ClipRenderer>([](const PreparedUtterance &utterance) {
                KokoroClip clip = KokoroReader::shared().exportClip(utterance, clipTimeout);
                return ClipRenderer::Clip{std::move(clip.samples), clip.sampleRate};
            });
        return std::make_unique<SystemSpeechRenderer>(Espeak::shared());
    };
    setup.writeAudio = AudioExport::write;
}
