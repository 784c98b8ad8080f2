// Asks the assistant about a PDF through the real client and prints each sentence as it comes.
//
//   lorewick-ask [--host URL] [--trust CA.pem] [--key-from-stdin] [--whole] [--pages 1-5]
//                [--model haiku|sonnet|opus] FILE.pdf QUESTION
//
// The key is the one stored in the keyring (service org.lorewick.Lorewick.claude, account
// api-key), or one line read from standard input with --key-from-stdin; it is never taken from
// the command line or the environment. --trust adds a certificate authority (a loopback test
// server's); --host defaults to the service's own.
#include "Assistant/ClaudeSettings.h"
#include "Assistant/KeychainKeyStore.h"
#include "Assistant/PageTexts.h"

#include <TavixClaude/ClaudeClient.h>
#include <TavixClaude/ClaudeError.h>
#include <TavixClaude/URLSessionTransport.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// The key read once from standard input, kept in memory only.
class StdinKey final : public ClaudeKeyStore {
public:
    std::optional<QString> readKey() override
    {
        if (!m_key) {
            QFile in;
            in.open(stdin, QIODevice::ReadOnly);
            m_key = QString::fromUtf8(in.readLine()).trimmed();
        }
        return m_key;
    }
    void writeKey(const std::optional<QString> &) override {}

private:
    std::optional<QString> m_key;
};

void print(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

QString cited(const CitedSentence &sentence)
{
    return (sentence.page ? QStringLiteral("p. %1: ").arg(*sentence.page) : QStringLiteral("-: ")) + sentence.text;
}

QCoro::Task<> ask(ClaudeClient &client, ClaudeRequest request, bool whole, int &status)
{
    try {
        ClaudeAnswer answer;
        if (whole) {
            answer = co_await client.send(request, {true, true});
            for (const CitedSentence &sentence : answer.sentences)
                print(cited(sentence));
        } else {
            answer = co_await client.stream(request, {true, true}, {},
                                            [](const CitedSentence &sentence) { print(cited(sentence)); });
        }
        print(QStringLiteral("tokens %1 in, %2 out").arg(answer.inputTokens).arg(answer.outputTokens));
        status = 0;
    } catch (const ClaudeError &error) {
        std::fprintf(stderr, "lorewick-ask: %s\n", qPrintable(error.message()));
        status = 1;
    }
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addOptions({{u"host"_qs, u"API host"_qs, u"url"_qs},
                        {u"trust"_qs, u"extra certificate authority (PEM)"_qs, u"file"_qs},
                        {u"key-from-stdin"_qs, u"read the key from standard input"_qs},
                        {u"whole"_qs, u"read the reply whole instead of streamed"_qs},
                        {u"pages"_qs, u"pages to send, such as 1-5, 8"_qs, u"range"_qs},
                        {u"model"_qs, u"haiku, sonnet or opus"_qs, u"name"_qs}});
    options.addPositionalArgument(u"file"_qs, u"the PDF"_qs);
    options.addPositionalArgument(u"question"_qs, u"what to ask"_qs);
    options.process(app);
    const QStringList arguments = options.positionalArguments();
    if (arguments.size() != 2) {
        std::fputs(qPrintable(options.helpText()), stderr);
        return 2;
    }

    QList<PageText> pages = PageTexts::read(arguments[0]);
    if (options.isSet(u"pages"_qs)) {
        const std::optional<QList<qint64>> wanted = PageMarkers::parse(options.value(u"pages"_qs), pages.size());
        if (!wanted) {
            std::fprintf(stderr, "lorewick-ask: pages should look like 1-5, 8 (this PDF has %lld)\n", qlonglong(pages.size()));
            return 2;
        }
        if (!wanted->isEmpty())
            pages.removeIf([&](const PageText &page) { return !wanted->contains(page.number); });
    }
    pages.removeIf([](const PageText &page) { return page.text.trimmed().isEmpty(); });

    ClaudeModel model = ClaudeModel::haiku;
    if (options.isSet(u"model"_qs)) {
        const QString name = options.value(u"model"_qs).toLower();
        const auto found = std::find_if(ClaudeModel::allCases().cbegin(), ClaudeModel::allCases().cend(),
                                        [&](ClaudeModel m) { return m.name().toLower().contains(name); });
        if (found == ClaudeModel::allCases().cend()) {
            std::fprintf(stderr, "lorewick-ask: no model named %s\n", qPrintable(name));
            return 2;
        }
        model = *found;
    }

    URLSessionTransport transport(URLSessionTransport::shared());
    if (options.isSet(u"trust"_qs)) {
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(options.value(u"trust"_qs));
        if (authorities.isEmpty()) {
            std::fprintf(stderr, "lorewick-ask: no certificate in %s\n", qPrintable(options.value(u"trust"_qs)));
            return 2;
        }
        transport.trust(authorities);
    }
    StdinKey stdinKey;
    KeychainKeyStore keychain;
    ClaudeKeyStore &keys = options.isSet(u"key-from-stdin"_qs) ? static_cast<ClaudeKeyStore &>(stdinKey) : keychain;
    ClaudeClient client(transport, keys, options.value(u"host"_qs).isEmpty() ? ClaudeSettings::defaultHost.toString()
                                                                               : options.value(u"host"_qs),
                        Clock::real());
    const ClaudeRequest request(model, arguments[1], pages, {}, {}, {}, {}, ClaudeRequest::defaultMaxTokens);
    print(QStringLiteral("asking %1 about %2 pages").arg(model.name()).arg(request.pages.size()));
    int status = 1;
    // Started inside the event loop, so that an answer at once still ends it.
    std::optional<QCoro::Task<>> running;
    QMetaObject::invokeMethod(&app, [&] { running.emplace(ask(client, request, options.isSet(u"whole"_qs), status)); },
                              Qt::QueuedConnection);
    return app.exec();
}
