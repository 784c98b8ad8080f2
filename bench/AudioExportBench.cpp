// The audio export of a 200-sentence book, in seconds of audio per second of work, beside the
// `espeak-ng -w` command piped through `ffmpeg -c:a aac` on the same sentences at the same rate, in
// one run. Run: build/dev/bench/audio-export-bench [file.pdf] (defaults to a LaTeX manual of
// Debian's documentation; its book's first 200 sentences are spoken).

#include <TavixCore/AudioExport.h>
#include <TavixPDF/BookBuilder.h>

#include <Core/ReadAloudPlan.h>
#include <Core/ReadAloudPrepCache.h>
#include <Speech/Espeak.h>
#include <Speech/SpeechAudio.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int sentences = 200;

// The duration ffprobe reads from a file, in seconds; 0 when it cannot.
double duration(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(-1);
    return probe.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString pdf = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : QStringLiteral("/usr/share/doc/texlive-doc/latex/base/usrguide.pdf");
    const std::optional<BookBuilder::Output> built = BookBuilder::build(pdf, false, 1e9, {}, {});
    if (!built || built->composed.chunks.size() < sentences) {
        std::fprintf(stderr, "audio-export-bench: %s has no book of %d sentences\n", qPrintable(pdf), sentences);
        return 2;
    }
    if (!Espeak::shared().isAvailable()) {
        std::fputs("audio-export-bench: espeak-ng could not be loaded\n", stderr);
        return 2;
    }
    const QList<SpeechChunk> chunks = built->composed.chunks.mid(0, sentences);
    QTemporaryDir dir;

    // Ours: the export as the session runs it, at the standard rate.
    ReadAloudPrepCache prepared(ReadAloudPlan(chunks), ReadAloudSettings{ReadAloudEngine::system, std::nullopt,
                                                                         SpeechRate::standard, std::nullopt});
    QList<PreparedUtterance> utterances;
    QList<int> order;
    for (int i = 0; i < sentences; ++i) {
        utterances.append(prepared.prepared(i));
        order.append(i);
    }
    SystemSpeechRenderer renderer(Espeak::shared());
    QElapsedTimer clock;
    clock.start();
    const AudioExport::Result ours = AudioExport::write(utterances, renderer, dir.filePath(QStringLiteral("ours.m4a")),
                                                        AudioExport::headings(chunks, order), QStringLiteral("Book"));
    const double oursWall = double(clock.nsecsElapsed()) / 1e9;

    // The peer: the same sentences, one a line, at the same words per minute.
    QFile text(dir.filePath(QStringLiteral("sentences.txt")));
    text.open(QIODevice::WriteOnly);
    for (const SpeechChunk &chunk : chunks)
        text.write(QString(chunk.text).replace(u'\n', u' ').toUtf8() + "\n");
    text.close();
    const QString peerFile = dir.filePath(QStringLiteral("peer.m4a"));
    const QString command =
        QStringLiteral("espeak-ng -s %1 -w /dev/stdout -f '%2' | ffmpeg -v error -y -f wav -i - -c:a aac '%3'")
            .arg(SpeechRate::wordsPerMinute(SpeechRate::standard))
            .arg(text.fileName(), peerFile);
    clock.restart();
    const int status = QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    const double peerWall = double(clock.nsecsElapsed()) / 1e9;
    const double peerSeconds = duration(peerFile);
    if (status != 0 || peerSeconds <= 0) {
        std::fputs("audio-export-bench: the espeak-ng | ffmpeg peer failed\n", stderr);
        return 2;
    }

    const double oursSpeed = ours.seconds / oursWall, peerSpeed = peerSeconds / peerWall;
    std::printf("sentences %d\n", sentences);
    std::printf("ours   %.1f s of audio in %.2f s: %.1f s/s (%zu chapters)\n", ours.seconds, oursWall, oursSpeed,
                ours.chapters.size());
    std::printf("peer   %.1f s of audio in %.2f s: %.1f s/s (espeak-ng -w | ffmpeg -c:a aac)\n", peerSeconds, peerWall,
                peerSpeed);
    std::printf("ratio  %.2f (ours / peer, higher is faster)\n", oursSpeed / peerSpeed);
    return 0;
}
