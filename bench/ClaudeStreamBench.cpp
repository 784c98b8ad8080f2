// A streamed answer of 2,000 sentences from a TLS server on 127.0.0.1: time to the first sentence
// and to the end through the assistant's client, beside `curl -N` reading the same stream, in one
// run. Nothing leaves the machine.
// Run: build/dev/bench/claude-stream-bench [sentences] [rounds]
#include "LoopbackServer.h"

#include <TavixClaude/ClaudeClient.h>
#include <TavixClaude/URLSessionTransport.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

class FixedKey final : public ClaudeKeyStore {
public:
    std::optional<QString> readKey() override { return QStringLiteral("sk-bench"); }
    void writeKey(const std::optional<QString> &) override {}
};

struct Times {
    double first = 0;
    double end = 0;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void spin(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

QCoro::Task<> run(ClaudeClient &client, const ClaudeRequest &request, Times &times, bool &done, int &sentences)
{
    QElapsedTimer clock;
    clock.start();
    try {
        co_await client.stream(request, {true, true}, {}, [&](const CitedSentence &) {
            if (sentences++ == 0)
                times.first = clock.nsecsElapsed() / 1e9;
        });
    } catch (const ClaudeError &error) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(error.message()));
    }
    times.end = clock.nsecsElapsed() / 1e9;
    done = true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    QTemporaryDir folder;
    const std::optional<LoopbackAuthority> authority = LoopbackAuthority::make(folder.path());
    if (!authority)
        return 1;
    QStringList sentences;
    for (int i = 0; i < count; ++i)
        sentences.append(QStringLiteral(R"({"label":"","text":"Sentence %1 of the answer, long enough to be read.","page":1,"quote":""})")
                             .arg(i));
    QByteArray stream;
    for (const QByteArray &event : loopbackStream(sentences))
        stream += event;
    // The first sentence is complete once the bytes up to the second delta are in.
    const QByteArray secondDelta = "\"text\":\",";
    const qsizetype firstSentenceEnd = stream.indexOf(secondDelta);

    LoopbackServer server(authority);
    server.answer = [&](LoopbackExchange &exchange) {
        exchange.startChunks(200, "text/event-stream");
        exchange.chunk(stream);
        exchange.endChunks();
    };

    const ClaudeRequest request(ClaudeModel::haiku, QStringLiteral("Q"), {{1, QStringLiteral("Text of the page.")}}, {}, {},
                                {}, {}, ClaudeRequest::defaultMaxTokens);
    QFile body(folder.filePath(QStringLiteral("body.json")));
    body.open(QIODevice::WriteOnly);
    body.write(request.body(true));
    body.close();

    QList<double> oursFirst, oursEnd, curlFirst, curlEnd;
    for (int round = 0; round < rounds; ++round) {
        // A fresh session each round, so both pay for the connection and the handshake.
        QNetworkAccessManager session;
        URLSessionTransport transport(session);
        transport.trust({authority->authority});
        FixedKey keys;
        ClaudeClient client(transport, keys, server.host(), Clock::real());
        Times ours;
        bool done = false;
        int received = 0;
        auto running = run(client, request, ours, done, received);
        spin([&] { return done; });
        if (received != count) {
            std::fprintf(stderr, "the client saw %d sentences of %d\n", received, count);
            return 1;
        }
        oursFirst.append(ours.first);
        oursEnd.append(ours.end);

        QProcess curl;
        QByteArray out;
        double first = 0;
        QElapsedTimer clock;
        QObject::connect(&curl, &QProcess::readyReadStandardOutput, [&] {
            out += curl.readAllStandardOutput();
            if (first == 0 && out.size() > firstSentenceEnd)
                first = clock.nsecsElapsed() / 1e9;
        });
        clock.start();
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-sN"), QStringLiteral("--cacert"), authority->authorityFile, QStringLiteral("-H"),
                    QStringLiteral("x-api-key: sk-bench"), QStringLiteral("-H"), QStringLiteral("anthropic-version: 2026-10-21"),
                    QStringLiteral("-H"), QStringLiteral("content-type: application/json"), QStringLiteral("--data-binary"),
                    QStringLiteral("@") + body.fileName(), server.host() + QStringLiteral("/v1/messages")});
        spin([&] { return curl.state() == QProcess::NotRunning; });
        out += curl.readAllStandardOutput();
        if (out != stream) {
            std::fprintf(stderr, "curl read %lld bytes of %lld\n", qlonglong(out.size()), qlonglong(stream.size()));
            return 1;
        }
        curlFirst.append(first);
        curlEnd.append(clock.nsecsElapsed() / 1e9);
    }
    std::printf("%d sentences, %lld bytes, median of %d rounds\n", count, qlonglong(stream.size()), rounds);
    std::printf("first sentence: client %.4f s, curl -N %.4f s, ratio %.2f\n", median(oursFirst), median(curlFirst),
                median(oursFirst) / median(curlFirst));
    std::printf("whole stream:   client %.4f s, curl -N %.4f s, ratio %.2f\n", median(oursEnd), median(curlEnd),
                median(oursEnd) / median(curlEnd));
    return 0;
}
