#pragma once
// A Messages API stand-in on 127.0.0.1 for the transport's tests, the development command's CI
// run and the benchmark: it records each request and lets the caller answer it piece by piece.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;

// A certificate authority made for one run and the server's certificate for 127.0.0.1 signed by it.
struct LoopbackAuthority {
    QSslCertificate authority;
    QSslCertificate certificate;
    QSslKey key;
    QString authorityFile; // PEM, for curl and the development command

    // Runs openssl in `folder`; nothing when it fails.
    static std::optional<LoopbackAuthority> make(const QString &folder);
};

struct LoopbackRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// One connection with its request; the answer is written through it.
class LoopbackExchange {
public:
    explicit LoopbackExchange(QTcpSocket *socket) : m_socket(socket) {}
    LoopbackRequest request;

    // A whole reply with its length.
    void reply(int status, const QByteArray &contentType, const QByteArray &body,
               const QList<QByteArray> &extraHeaders = {});
    // A chunked reply: the head, then pieces as they are given.
    void startChunks(int status, const QByteArray &contentType);
    void chunk(const QByteArray &piece);
    void endChunks();
    // Ends the connection at once, as a dropped line does.
    void drop();
    bool closedByPeer() const { return m_socket.isNull() || m_socket->state() != QAbstractSocket::ConnectedState; }
    QTcpSocket *socket() const { return m_socket; }

private:
    void write(const QByteArray &bytes);
    QPointer<QTcpSocket> m_socket;
};

class LoopbackServer : public QObject {
    Q_OBJECT
public:
    // TLS with `tls`, plain http without it.
    explicit LoopbackServer(std::optional<LoopbackAuthority> tls, QObject *parent = nullptr);
    ~LoopbackServer() override;

    // The host setting that reaches it, such as "https://127.0.0.1:40123".
    QString host() const;
    quint16 port() const;

    // Called once a request is in whole; the exchange stays alive with the server.
    std::function<void(LoopbackExchange &)> answer;
    QList<LoopbackRequest> requests;
    int connections = 0;
    // Each exchange in the order the requests came.
    QList<LoopbackExchange *> exchanges() const;

signals:
    void requested();

private:
    void accept(QTcpSocket *socket);

    bool m_tls;
    QTcpServer *m_server;
    std::vector<std::unique_ptr<LoopbackExchange>> m_exchanges;
};

// The body of a successful whole reply holding `text` as the answer's one text block.
QByteArray loopbackAnswer(const QString &text);
// One server-sent event of the stream carrying `json`.
QByteArray loopbackEvent(const QByteArray &json);
// The events of a streamed answer made of `sentences` (each an object of the answer's JSON),
// one text delta per sentence: the start, the deltas, the stop.
QList<QByteArray> loopbackStream(const QStringList &sentences, qint64 inputTokens = 50);
