// Development command: speaks a plan of ten sentences through the reading controller and the
// system voice into a WAV file, printing each voice event as it arrives.
//
//   readaloud-speak out.wav

#include <Audio/RecordingAudioSink.h>
#include <Output/ReadAloudSpeechRouter.h>
#include <Output/SystemSpeechOutput.h>
#include <Reader/ReadingController.h>
#include <Speech/Espeak.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

// The loop in main runs to 10, so the two must change together. The accented letters check that
// word ranges still match the text when a character takes more than one byte in UTF-8.
const char16_t *const sentences[] = {
    u"Reading aloud begins with the first sentence.",
    u"The café on the corner opened at seven.",
    u"Its owner, Zoë, baked bread before dawn.",
    u"Customers arrived with newspapers and umbrellas.",
    u"Some ordered coffee; others asked for tea.",
    u"By noon the tables were full.",
    u"A musician played near the window.",
    u"The afternoon passed slowly and quietly.",
    u"At closing time the lights went out one by one.",
    u"This is the tenth and last sentence.",
};

void print(const QString &line)
{
    // Flushing after each line shows events as they happen even when stdout is a pipe or a file,
    // which is otherwise buffered in blocks.
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: readaloud-speak out.wav\n", stderr);
        return 1;
    }
    // The argument arrives in the local encoding, so it is decoded from that.
    const QString target = QString::fromLocal8Bit(argv[1]);

    QList<SpeechChunk> chunks;
    // Source ranges count UTF-16 units, with one unit between sentences: the first sentence has
    // 45, so the second starts at 46.
    qsizetype offset = 0;
    for (int i = 0; i < 10; ++i) {
        const QString text = QString::fromUtf16(sentences[i]);
        chunks.append({text, {offset, text.size()}, i % 3 == 2 ? SpeechPause::paragraph : SpeechPause::sentence, {}});
        offset += text.size() + 1;
    }

    auto sink = std::make_shared<RecordingAudioSink>();
    auto system = std::make_shared<SystemSpeechOutput>(Espeak::shared(), sink);
    // The plan uses just the system engine, so the maker for other engines can return nothing.
    auto router = std::make_shared<ReadAloudSpeechRouter>(system, [] { return nullptr; });
    ReadingController controller(router, {ReadAloudEngine::system, std::nullopt, SpeechRate::standard, 1.0f});

    // Print every event before the controller sees it.
    const SpeechOutput::EventHandler toController = router->onEvent();
    router->setOnEvent([&](const SpeechEvent &event) {
        const QString &text = chunks[event.index].text;
        switch (event.kind) {
        case SpeechEvent::Kind::started: print(QStringLiteral("started %1").arg(event.index)); break;
        case SpeechEvent::Kind::finished: print(QStringLiteral("finished %1").arg(event.index)); break;
        case SpeechEvent::Kind::word:
            // A word's range counts from the start of its chunk, not of the whole text, so it can
            // index the chunk directly.
            print(QStringLiteral("word %1 %2+%3 %4").arg(event.index).arg(event.range.start).arg(event.range.length)
                      .arg(text.mid(event.range.start, event.range.length)));
            break;
        }
        toController(event);
    });
    system->onFailure = [](SpeechFailure) {
        std::fputs("readaloud-speak: the voice could not speak\n", stderr);
        QCoreApplication::exit(1);
    };
    // Going idle marks the end of reading, and the sink then holds the whole recording.
    controller.onState = [&](ReadingController::State state) {
        if (state != ReadingController::State::idle)
            return;
        QFile file(target);
        // The flush forces buffered bytes out here, so a write error such as a full disk is
        // reported and does not pass as success.
        if (!file.open(QIODevice::WriteOnly) || file.write(sink->wav()) < 0 || !file.flush()) {
            std::fprintf(stderr, "readaloud-speak: cannot write %s\n", qPrintable(target));
            QCoreApplication::exit(1);
            return;
        }
        QCoreApplication::exit(0);
    };
    // Ends a run that stalls after two minutes. Its exit code 2 differs from the 1 used for bad
    // arguments, a voice failure or an unwritable file.
    QTimer::singleShot(120000, &app, [] {
        std::fputs("readaloud-speak: reading did not finish\n", stderr);
        QCoreApplication::exit(2);
    });

    // The handlers above are in place before reading starts, so no event or state change is
    // missed.
    controller.load(ReadAloudPlan(chunks));
    controller.play(0);
    return app.exec();
}
