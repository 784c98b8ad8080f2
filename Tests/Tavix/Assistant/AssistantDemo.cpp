// The assistant panel beside a PDF, answered by a loopback server on this machine:
//   assistant-demo FILE.pdf [--script [--finish]]
// With --script it turns the assistant on, agrees, saves a key and asks a streamed question; the
// server holds back the third sentence, or sends the whole answer with --finish.
#include "Annotate/AnnotatingPDFView.h"
#include "Assistant/ClaudePanel.h"
#include "Assistant/TurnView.h"
#include "AssistantTestSupport.h"
#include "Document/DocumentModel.h"

#include "LoopbackServer.h"

#include <TavixClaude/URLSessionTransport.h>

#include <Foundation/Defaults.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(LW_FIXTURES "/article.pdf");
    const bool script = app.arguments().contains(QStringLiteral("--script"));
    const bool finish = app.arguments().contains(QStringLiteral("--finish"));

    LoopbackServer server(std::nullopt);
    const QStringList sentences{
        sentenceJson(QStringLiteral("The article follows wind and water at three quays."), 1, QStringLiteral("Wind and Water at Three Quays")),
        sentenceJson(QStringLiteral("Its authors are <b>Ada Pellow</b> &amp; Tamsin Orrery."), 1, QStringLiteral("Ada Pellow and Tamsin Orrery")),
        sentenceJson(QStringLiteral("A third sentence that the server holds back."), 2, QStringLiteral("not on the page at all")),
    };
    server.answer = [&](LoopbackExchange &exchange) {
        const QList<QByteArray> events = loopbackStream(sentences, 4321);
        exchange.startChunks(200, "text/event-stream");
        for (int i = 0; i < (finish ? events.size() : 4); ++i)
            exchange.chunk(events[i]);
        if (finish)
            exchange.endChunks();
    };

    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    defaults.set(QStringLiteral("claude.host"), server.host());
    QNetworkAccessManager session;
    auto transport = std::make_shared<URLSessionTransport>(session);
    transport->allowLoopbackHttp();
    auto keys = std::make_shared<MemoryKeyStore>();
    ClaudeSettings settings({transport, keys, true}, &defaults);

    DocumentModel document(PdfDocument::open(path), path, defaults);
    ClaudePanelModel model(&document, &settings);
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(document.pdfView(), 1);
    auto *panel = new ClaudePanel(model, &window);
    row->addWidget(panel);
    window.resize(1400, 1000);
    window.show();

    if (script) {
        model.turnOn();
        model.agree();
        model.setKeyDraft(QStringLiteral("sk-ant-demo"));
        model.saveKey();
        settings.setStreaming(true);
        model.setQuestion(QStringLiteral("Who wrote this, and about what?"));
        auto asked = [&]() -> QCoro::Task<> {
            co_await model.prepare(std::nullopt);
            model.confirm();
        };
        auto running = asked();
        return app.exec();
    }
    return app.exec();
}
