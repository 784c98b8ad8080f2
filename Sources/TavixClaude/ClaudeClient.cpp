#include <TavixClaude/ClaudeClient.h>

#include <TavixClaude/ClaudeError.h>

#include <QRegularExpression>

namespace {

using Kind = ClaudeError::Kind;

// A loopback address written as such; a name is never looked up.
bool isLoopbackAddress(const QString &host)
{
    static const QRegularExpression ipv4(QStringLiteral("^127(\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])){3}$"));
    return host == u"::1" || ipv4.match(host).hasMatch();
}

} // namespace

ClaudeClient::ClaudeClient(QString host, ClaudeKeyStore &keys, bool loopbackHttp)
    : m_host(std::move(host)), m_keys(keys), m_loopbackHttp(loopbackHttp)
{
}

QUrl ClaudeClient::endpoint(const QString &host, bool loopbackHttp)
{
    const QUrl url(host, QUrl::StrictMode);
    const bool plainLoopback = loopbackHttp && url.scheme() == u"http" && isLoopbackAddress(url.host());
    if (!url.isValid() || (url.scheme() != u"https" && !plainLoopback) || url.host().isEmpty()
        || !url.userInfo().isEmpty() || !(url.path().isEmpty() || url.path() == u"/") || url.hasQuery()
        || url.hasFragment())
        return {};
    QUrl messages = url;
    messages.setPath(QStringLiteral("/v1/messages"));
    return messages;
}

ClaudeHTTPRequest ClaudeClient::prepare(const ClaudeRequest &request, ClaudeSwitches switches, bool stream) const
{
    if (!switches.enabled)
        throw ClaudeError{Kind::off, {}};
    if (!switches.consented)
        throw ClaudeError{Kind::noConsent, {}};
    if (request.pages.isEmpty())
        throw ClaudeError{Kind::nothingToSend, {}};
    const QUrl url = endpoint(m_host, m_loopbackHttp);
    if (url.isEmpty())
        throw ClaudeError{Kind::network,
                          QStringLiteral("the setting \"%1\" is not an https address without a path.").arg(hostSetting)};
    const QString key = m_keys.readKey().value_or(QString()).trimmed();
    if (key.isEmpty())
        throw ClaudeError{Kind::noKey, {}};
    return {url,
            {{QStringLiteral("x-api-key"), key},
             {QStringLiteral("anthropic-version"), apiVersion.toString()},
             {QStringLiteral("content-type"), QStringLiteral("application/json")}},
            request.body(stream)};
}
