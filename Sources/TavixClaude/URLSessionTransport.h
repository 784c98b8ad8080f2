#pragma once
// The transport of the application: HTTPS over Qt Network on the GUI thread.

#include <TavixClaude/ClaudeTransport.h>

#include <Foundation/Clock.h>

#include <QList>
#include <QSslCertificate>

class QNetworkAccessManager;
class QNetworkReply;

class URLSessionTransport final : public ClaudeStreamingTransport {
public:
    // A transfer silent this long fails; none lasts longer than the whole limit.
    static constexpr int idleMilliseconds = 60'000;
    static constexpr double wholeSeconds = 900;
    // Past these a reply is a network failure: no body of the service comes near them.
    static constexpr qsizetype maximumBody = qsizetype(64) << 20;
    static constexpr qsizetype maximumLine = qsizetype(8) << 20;

    // The process's one session, made on first use on the GUI thread: it keeps no cookies,
    // caches nothing, writes nothing to disk and follows no redirect.
    static QNetworkAccessManager &shared();

    explicit URLSessionTransport(QNetworkAccessManager &session, Clock &clock = Clock::real());

    QCoro::Task<Reply> post(ClaudeHTTPRequest request, std::shared_ptr<ClaudeCancellation> cancellation) override;
    // Chunks are the body's lines as they arrive, each with its line feed; the last may lack one.
    QCoro::Task<ClaudeStreamReply> stream(ClaudeHTTPRequest request,
                                          std::shared_ptr<ClaudeCancellation> cancellation) override;
    bool allowsLoopbackHttp() const override { return m_loopbackHttp; }

    // Seams for a test server on this machine; nothing in the application calls them.
    void allowLoopbackHttp() { m_loopbackHttp = true; }
    void trust(const QList<QSslCertificate> &authorities);
    void setIdleTimeout(int milliseconds) { m_idleMilliseconds = milliseconds; }
    void setLimits(qsizetype body, qsizetype line)
    {
        m_maximumBody = body;
        m_maximumLine = line;
    }

private:
    QNetworkReply *start(const ClaudeHTTPRequest &request) const;

    QNetworkAccessManager &m_session;
    Clock &m_clock;
    bool m_loopbackHttp = false;
    QList<QSslCertificate> m_authorities;
    int m_idleMilliseconds = idleMilliseconds;
    qsizetype m_maximumBody = maximumBody;
    qsizetype m_maximumLine = maximumLine;
};
