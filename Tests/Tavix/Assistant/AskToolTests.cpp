// The development command asks through the real client, here only ever of the loopback server.
#include "LoopbackServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(AskTool, PrintsTheSentencesOfAStreamedAndAWholeAnswer)
{
    int argc = 1;
    char name[] = "ask";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const std::optional<LoopbackAuthority> authority = LoopbackAuthority::make(folder.path());
    ASSERT_TRUE(authority);
    LoopbackServer server(authority);
    const QStringList sentences{uR"({"label":"","text":"It describes a cat.","page":1,"quote":""})"_s,
                                uR"({"label":"","text":"Nothing else.","page":2,"quote":""})"_s};
    server.answer = [&](LoopbackExchange &exchange) {
        if (exchange.request.body.contains("\"stream\":true")) {
            exchange.startChunks(200, "text/event-stream");
            for (const QByteArray &event : loopbackStream(sentences))
                exchange.chunk(event);
            exchange.endChunks();
        } else {
            exchange.reply(200, "application/json", loopbackAnswer(u"{\"sentences\":["_s + sentences.join(u',') + u"]}"_s));
        }
    };
    for (const bool whole : {false, true}) {
        QProcess ask;
        QStringList arguments{u"--host"_s, server.host(), u"--trust"_s, authority->authorityFile, u"--key-from-stdin"_s,
                              QStringLiteral(LW_FIXTURES "/article.pdf"), u"What is this about?"_s};
        if (whole)
            arguments.prepend(u"--whole"_s);
        ask.start(QStringLiteral(LW_ASK), arguments);
        ask.write("sk-loopback-tool\n");
        ask.closeWriteChannel();
        QDeadlineTimer deadline(60000);
        while (ask.state() != QProcess::NotRunning && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        const QString out = QString::fromUtf8(ask.readAllStandardOutput());
        EXPECT_EQ(ask.exitCode(), 0) << out.toStdString() << ask.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(u"p. 1: It describes a cat.\np. 2: Nothing else.\n"_s)) << out.toStdString();
        EXPECT_FALSE(out.contains(u"sk-loopback-tool"_s));
    }
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[0].headers.value("x-api-key"), "sk-loopback-tool");
    EXPECT_TRUE(server.requests[0].body.contains("\"stream\":true"));
}

} // namespace
