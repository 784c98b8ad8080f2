#include "LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>

namespace {

// Runs one command and blocks until it ends. A program that cannot be started, takes longer than
// 60 seconds or exits with another code than 0 gives false. The channels are merged because
// openssl reports its errors on standard error, and the warning should hold them. File names in
// the arguments are relative to the folder.
bool openssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(arguments.join(u' ')), process.readAll().constData());
        return false;
    }
    return true;
}

// The reason phrase is the same for each status, as clients go by the number.
QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
}

} // namespace

std::optional<LoopbackAuthority> LoopbackAuthority::make(const QString &folder)
{
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return std::nullopt;
    // A client that connects to an IP address compares it with the subject alternative name, so
    // the common name alone would not do. The file is closed before openssl runs so that the text
    // is on disk when it is read.
    extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    extensions.close();
    // Shared by both key requests. The -nodes option leaves the keys without a passphrase, so
    // neither openssl nor QSslKey has to ask for one.
    const QStringList curve{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: the last command signs server.csr with ca.pem and ca.key, which the first
    // two commands write. The chain stops at the first failure.
    if (!openssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + curve
                             + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                           QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                           QStringLiteral("-subj"), QStringLiteral("/CN=Loopback test authority")})
        || !openssl(folder, QStringList{QStringLiteral("req")} + curve
                                + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                              QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")})
        || !openssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                             QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                             QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                             QStringLiteral("server.pem")}))
        return std::nullopt;
    // A file that cannot be read gives empty bytes, which turn into a null certificate or key and
    // are caught by the check below.
    const auto read = [&](const char *name) {
        QFile file(folder + u'/' + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    LoopbackAuthority made;
    made.authority = QSslCertificate(read("ca.pem"));
    made.certificate = QSslCertificate(read("server.pem"));
    made.key = QSslKey(read("server.key"), QSsl::Ec);
    // Made absolute so that a process with another working directory can open it.
    made.authorityFile = QDir(folder).absoluteFilePath(QStringLiteral("ca.pem"));
    if (made.authority.isNull() || made.certificate.isNull() || made.key.isNull())
        return std::nullopt;
    return made;
}

void LoopbackExchange::write(const QByteArray &bytes)
{
    // The QPointer turns null once Qt deletes the socket, so a late answer to a connection that is
    // gone does nothing.
    if (m_socket)
        m_socket->write(bytes);
}

void LoopbackExchange::reply(int status, const QByteArray &contentType, const QByteArray &body,
                             const QList<QByteArray> &extraHeaders)
{
    // The length is counted in bytes of the body as given. The connection stays open afterwards,
    // so the client may send its next request on it. Extra headers are given without their line
    // ending.
    QByteArray head = statusLine(status) + "Content-Type: " + contentType + "\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n";
    for (const QByteArray &header : extraHeaders)
        head += header + "\r\n";
    write(head + "\r\n" + body);
}

// Must come before chunk(), and endChunks() must follow the last piece, or the client goes on
// waiting for more of the body.
void LoopbackExchange::startChunks(int status, const QByteArray &contentType)
{
    write(statusLine(status) + "Content-Type: " + contentType + "\r\nTransfer-Encoding: chunked\r\n\r\n");
}

void LoopbackExchange::chunk(const QByteArray &piece)
{
    // The size line is hexadecimal, so 26 bytes are announced as 1a. An empty piece is skipped
    // because a chunk of size 0 would end the body.
    if (!piece.isEmpty())
        write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
}

void LoopbackExchange::endChunks()
{
    write("0\r\n\r\n");
}

void LoopbackExchange::drop()
{
    // abort() throws away bytes that are still waiting to be written, so the client may see less
    // than was given to write().
    if (m_socket)
        m_socket->abort();
}

LoopbackServer::LoopbackServer(std::optional<LoopbackAuthority> tls, QObject *parent)
    : QObject(parent), m_tls(tls.has_value())
{
    if (tls) {
        auto *server = new QSslServer(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(tls->certificate);
        configuration.setPrivateKey(tls->key);
        // The server asks the client for no certificate. The client's own check of the server is
        // not affected.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // This signal comes when a socket has joined the queue, which for TLS is after the handshake,
    // whereas newConnection may come earlier. The loop empties the queue, as several sockets can
    // be waiting.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    // Port 0 lets the system pick a free port, so servers can run side by side. port() reads the
    // choice back.
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackServer::~LoopbackServer() = default;

quint16 LoopbackServer::port() const
{
    return m_server->serverPort();
}

QString LoopbackServer::host() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? u"https" : u"http").arg(port());
}

QList<LoopbackExchange *> LoopbackServer::exchanges() const
{
    // The server keeps ownership. The pointers stay valid while it lives, even as more requests
    // arrive, because the vector holds each exchange by unique_ptr. Two exchanges share a socket
    // when a client reuses its connection.
    QList<LoopbackExchange *> all;
    for (const auto &exchange : m_exchanges)
        all.append(exchange.get());
    return all;
}

void LoopbackServer::accept(QTcpSocket *socket)
{
    ++connections;
    // Shared because the lambda is copied into the connection below while the original is also
    // called directly. Both must add to the same bytes.
    auto buffer = std::make_shared<QByteArray>();
    const auto readRequests = [this, socket, buffer] {
        *buffer += socket->readAll();
        // Goes round again because one read can hold several requests. It leaves when the head or
        // the body is incomplete, and the bytes stay in the buffer for the next readyRead, which
        // parses the head anew.
        for (;;) {
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        LoopbackRequest request;
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        // Lines were split at the line feed, so trimming removes the carriage return. A short
        // request line gives an empty method or path, since value() returns a default when out of
        // range.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing header converts to 0, which means no body. With a head of 100 bytes and a
        // length of 20, the request is whole at 124 bytes, the 4 being the empty line's separator.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer->size() < headEnd + 4 + length)
            return;
        request.body = buffer->mid(headEnd + 4, length);
        buffer->remove(0, headEnd + 4 + length);
        // The request and its exchange are stored before the signal and the callback, so both can
        // already find them in requests and exchanges().
        requests.append(request);
        m_exchanges.push_back(std::make_unique<LoopbackExchange>(socket));
        m_exchanges.back()->request = request;
        emit requested();
        if (answer)
            answer(*m_exchanges.back());
        }
    };
    connect(socket, &QTcpSocket::readyRead, this, readRequests);
    // Bytes may have arrived before the connection to readyRead was made, and no signal would come
    // again for them alone.
    readRequests();
}

QByteArray loopbackAnswer(const QString &text)
{
    // The text goes in as a JSON string and is escaped on the way, so pass the answer's own JSON
    // unescaped. Usage is fixed at 50 and 20 tokens.
    const QJsonObject reply{
        {QStringLiteral("content"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}}},
        {QStringLiteral("stop_reason"), QStringLiteral("end_turn")},
        {QStringLiteral("usage"), QJsonObject{{QStringLiteral("input_tokens"), 50}, {QStringLiteral("output_tokens"), 20}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QByteArray loopbackEvent(const QByteArray &json)
{
    // The JSON must be on one line, since a line feed would end the data field. That is why the
    // stream's deltas are written in compact form.
    return "event: x\ndata: " + json + "\n\n";
}

QList<QByteArray> loopbackStream(const QStringList &sentences, qint64 inputTokens)
{
    const auto compact = [](const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    const auto delta = [&](const QString &text) {
        return loopbackEvent(compact(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("content_block_delta")},
            {QStringLiteral("index"), 0},
            {QStringLiteral("delta"), QJsonObject{{QStringLiteral("type"), QStringLiteral("text_delta")}, {QStringLiteral("text"), text}}}}));
    };
    QList<QByteArray> events{
        loopbackEvent(R"({"type":"message_start","message":{"model":"m","usage":{"input_tokens":)" + QByteArray::number(inputTokens)
                      + R"(,"output_tokens":1}}})"),
        loopbackEvent(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
    };
    // The first piece opens the array and the last closes it, so the joined deltas form one JSON
    // object. Sentences A and B give {"sentences":[A and then ,B]}, and a single sentence gets
    // both ends.
    for (qsizetype i = 0; i < sentences.size(); ++i)
        events.append(delta((i == 0 ? QStringLiteral("{\"sentences\":[") : QStringLiteral(",")) + sentences[i]
                            + (i + 1 == sentences.size() ? QStringLiteral("]}") : QString())));
    // Without sentences the loop sends nothing, and the text block would hold no JSON at all.
    if (sentences.isEmpty())
        events.append(delta(QStringLiteral("{\"sentences\":[]}")));
    events.append(loopbackEvent(R"({"type":"content_block_stop","index":0})"));
    // Output tokens follow from the number of sentences, so three give 31. The events come to five
    // plus one for each sentence, or six when there are none.
    events.append(loopbackEvent(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":)"
                                + QByteArray::number(10 * sentences.size() + 1) + "}}"));
    events.append(loopbackEvent(R"({"type":"message_stop"})"));
    return events;
}
