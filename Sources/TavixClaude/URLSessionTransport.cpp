#include <TavixClaude/URLSessionTransport.h>

#include <TavixClaude/ClaudeError.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <coroutine>
#include <optional>

namespace {

// Refuses every cookie, so nothing a server sets is kept or sent back.
class KeepNoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

QString size(qsizetype bytes)
{
    return bytes >= (1 << 20) ? QString::number(bytes >> 20) + QStringLiteral(" MiB") : QString::number(bytes) + QStringLiteral(" bytes");
}

// Follows one reply: its status when the headers are in, the body as it arrives, its end. The
// coroutine reading it waits on changed() and finds what is new in the fields.
class ReplyPump {
public:
    ReplyPump(QNetworkReply *reply, Clock &clock, std::shared_ptr<ClaudeCancellation> cancellation, qsizetype maximumBody,
              qsizetype maximumLine)
        : m_reply(reply), m_cancellation(std::move(cancellation)), m_maximumBody(maximumBody), m_maximumLine(maximumLine)
    {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context, [this] { wake(); });
        QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [this] { read(); });
        // Qt may report the end of a reply with an error status twice.
        QObject::connect(reply, &QNetworkReply::finished, &m_context, [this] {
            if (m_finished)
                return;
            read();
            m_finished = true;
            wake();
        });
        m_whole = clock.after(URLSessionTransport::wholeSeconds, &m_context, [this] {
            fail(QStringLiteral("The request took longer than %1 seconds.").arg(URLSessionTransport::wholeSeconds));
        });
        if (m_cancellation)
            m_ticket = m_cancellation->onCancel([this] { m_reply->abort(); });
    }

    ~ReplyPump()
    {
        m_whole.cancel();
        if (m_cancellation)
            m_cancellation->forget(m_ticket);
        QObject::disconnect(m_reply, nullptr, &m_context, nullptr);
        if (!m_reply->isFinished())
            m_reply->abort(); // closes the connection: the consumer has stopped listening
        m_reply->deleteLater();
    }

    ReplyPump(const ReplyPump &) = delete;
    ReplyPump &operator=(const ReplyPump &) = delete;

    // Resumes the caller at the next change: headers, data or the end.
    auto changed()
    {
        struct Awaiter {
            ReplyPump &pump;
            bool await_ready() const { return pump.m_finished; }
            void await_suspend(std::coroutine_handle<> waiting) { pump.m_waiting = waiting; }
            void await_resume() const {}
        };
        return Awaiter{*this};
    }

    bool finished() const { return m_finished; }
    std::optional<int> status() const
    {
        const QVariant code = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid())
            return std::nullopt;
        return code.toInt();
    }

    // Lines are split off as they are taken, so a line still arriving is held whole only once.
    std::optional<QByteArray> takeLine()
    {
        const qsizetype end = m_body.indexOf('\n', m_scanned);
        if (end < 0) {
            m_scanned = m_body.size();
            if (m_body.size() > m_maximumLine)
                fail(QStringLiteral("A line of the reply was longer than %1.").arg(size(m_maximumLine)));
            return std::nullopt;
        }
        QByteArray line = m_body.left(end + 1);
        m_body.remove(0, end + 1);
        m_scanned = 0;
        return line;
    }

    QByteArray takeAll() { return std::exchange(m_body, {}); }

    // After the end: cancellation, a failure of ours or of the connection. An HTTP status,
    // whatever it is, is a reply, not a failure.
    void throwIfBroken() const
    {
        if (m_cancellation && m_cancellation->isCancelled())
            throw ClaudeCancelled{};
        if (!m_failure.isEmpty())
            throw ClaudeError{ClaudeError::Kind::network, m_failure};
        const QNetworkReply::NetworkError error = m_reply->error();
        // Qt's codes below 100 are the connection's own (refused, reset, timed out, TLS); the
        // others describe an HTTP status, which the caller reads.
        if (error == QNetworkReply::NoError || (status() && error >= 100))
            return;
        if (error == QNetworkReply::OperationCanceledError)
            throw ClaudeError{ClaudeError::Kind::network, QStringLiteral("The service did not answer in time.")};
        throw ClaudeError{ClaudeError::Kind::network, m_reply->errorString()};
    }

private:
    void read()
    {
        if (!m_reply->isOpen())
            return; // aborted
        const QByteArray bytes = m_reply->readAll();
        if (bytes.isEmpty())
            return;
        m_total += bytes.size();
        if (m_total > m_maximumBody) {
            fail(QStringLiteral("The reply was larger than %1.").arg(size(m_maximumBody)));
            return;
        }
        m_body += bytes;
        wake();
    }

    void fail(const QString &why)
    {
        if (m_failure.isEmpty())
            m_failure = why;
        m_body.clear();
        m_scanned = 0;
        if (!m_reply->isFinished())
            m_reply->abort(); // finishes the reply, which wakes the reader
    }

    void wake()
    {
        if (auto waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }

    QNetworkReply *m_reply;
    std::shared_ptr<ClaudeCancellation> m_cancellation;
    qsizetype m_maximumBody;
    qsizetype m_maximumLine;
    int m_ticket = -1;
    QObject m_context; // the connections end with the pump
    TimerHandle m_whole;
    std::coroutine_handle<> m_waiting;
    QByteArray m_body;
    qsizetype m_scanned = 0;
    qsizetype m_total = 0;
    bool m_finished = false;
    QString m_failure;
};

QCoro::AsyncGenerator<QByteArray> lines(std::unique_ptr<ReplyPump> pump)
{
    for (;;) {
        while (std::optional<QByteArray> line = pump->takeLine())
            co_yield *line;
        if (pump->finished())
            break;
        co_await pump->changed();
    }
    pump->throwIfBroken();
    if (QByteArray rest = pump->takeAll(); !rest.isEmpty())
        co_yield rest;
}

} // namespace

QNetworkAccessManager &URLSessionTransport::shared()
{
    static QNetworkAccessManager *session = [] {
        auto *made = new QNetworkAccessManager(QCoreApplication::instance());
        made->setCookieJar(new KeepNoCookies(made));
        made->setCache(nullptr);
        made->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return made;
    }();
    return *session;
}

URLSessionTransport::URLSessionTransport(QNetworkAccessManager &session, Clock &clock)
    : m_session(session), m_clock(clock)
{
}

void URLSessionTransport::trust(const QList<QSslCertificate> &authorities)
{
    m_authorities = authorities;
}

QNetworkReply *URLSessionTransport::start(const ClaudeHTTPRequest &request) const
{
    QNetworkRequest http(request.url);
    http.setTransferTimeout(m_idleMilliseconds);
    // The key goes to this URL only: a redirect is a reply, never followed.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    http.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    http.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    http.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    http.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        http.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    if (!m_authorities.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_authorities);
        http.setSslConfiguration(tls);
    }
    return m_session.post(http, request.body);
}

QCoro::Task<ClaudeTransport::Reply> URLSessionTransport::post(ClaudeHTTPRequest request,
                                                              std::shared_ptr<ClaudeCancellation> cancellation)
{
    if (cancellation && cancellation->isCancelled())
        throw ClaudeCancelled{};
    ReplyPump pump(start(request), m_clock, cancellation, m_maximumBody, m_maximumLine);
    while (!pump.finished())
        co_await pump.changed();
    pump.throwIfBroken();
    co_return Reply{pump.status().value_or(0), pump.takeAll()};
}

QCoro::Task<ClaudeStreamReply> URLSessionTransport::stream(ClaudeHTTPRequest request,
                                                           std::shared_ptr<ClaudeCancellation> cancellation)
{
    if (cancellation && cancellation->isCancelled())
        throw ClaudeCancelled{};
    auto pump = std::make_unique<ReplyPump>(start(request), m_clock, cancellation, m_maximumBody, m_maximumLine);
    while (!pump->status() && !pump->finished())
        co_await pump->changed();
    if (const std::optional<int> status = pump->status(); status && *status >= 200 && *status <= 299)
        co_return ClaudeStreamReply{lines(std::move(pump))};
    while (!pump->finished())
        co_await pump->changed();
    pump->throwIfBroken();
    co_return ClaudeStreamReply{ClaudeStreamReply::Failed{pump->status().value_or(0), pump->takeAll()}};
}
