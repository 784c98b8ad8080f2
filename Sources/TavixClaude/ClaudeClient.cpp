/*
 * Carries a question to the Messages API and brings back a checked answer. prepare makes every
 * local check and builds the HTTP request once; send and stream then run their attempt inside
 * whileBusy, which repeats it after a pause while the service is overloaded. A whole reply goes to
 * AnswerParser, a streamed one chunk by chunk through a ClaudeStreamReader. A shared
 * ClaudeCancellation reaches the transport, the pauses and the streaming loop, and ends a
 * cancelled pause or stream with ClaudeCancelled.
 */
#include <TavixClaude/ClaudeClient.h>

#include <TavixClaude/AnswerParser.h>
#include <TavixClaude/ClaudeError.h>

#include <coroutine>

#include <QRegularExpression>

namespace {

using Kind = ClaudeError::Kind;

// A loopback address written as such; a name is never looked up.
bool isLoopbackAddress(const QString &host)
{
    // Four full decimal parts starting with 127, each of the last three at most 255. The name
    // localhost does not match.
    static const QRegularExpression ipv4(QStringLiteral("^127(\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])){3}$"));
    return host == u"::1" || ipv4.match(host).hasMatch();
}

} // namespace

// Resumes the waiting call when the pause has run or at cancellation, whichever comes first.
class PauseAwaiter {
public:
    PauseAwaiter(Clock &clock, double seconds, std::shared_ptr<ClaudeCancellation> cancellation)
        : m_clock(clock), m_seconds(seconds), m_cancellation(std::move(cancellation))
    {
    }
    // A call that is already cancelled does not suspend; await_resume still runs and throws.
    bool await_ready() const { return m_cancellation && m_cancellation->isCancelled(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The timer and the cancellation both hold this flag, and whichever comes first sets it.
        // Resuming the same coroutine twice would be undefined behaviour.
        auto resumed = std::make_shared<bool>(false);
        auto resume = [waiting, resumed] {
            if (!std::exchange(*resumed, true))
                waiting.resume();
        };
        TimerHandle timer = m_clock.after(m_seconds, nullptr, resume);
        if (m_cancellation)
            m_ticket = m_cancellation->onCancel([timer, resume]() mutable {
                timer.cancel();
                resume();
            });
    }
    // Runs after either wake-up. The flag of the cancellation, not the source of the wake-up,
    // decides whether the pause ends normally or throws.
    void await_resume()
    {
        if (!m_cancellation)
            return;
        m_cancellation->forget(m_ticket);
        if (m_cancellation->isCancelled())
            throw ClaudeCancelled{};
    }

private:
    Clock &m_clock;
    double m_seconds;
    std::shared_ptr<ClaudeCancellation> m_cancellation;
    int m_ticket = -1;
};

void ClaudeCancellation::cancel()
{
    // Set before any wake runs, because a woken pause checks it at once to know that it must
    // throw.
    m_cancelled = true;
    // The wakes are moved out first: each may resume a coroutine that calls forget on this object,
    // which would otherwise change the map during the loop.
    for (auto &[ticket, wake] : std::exchange(m_wakes, {}))
        wake();
}

// Stores a callback for cancel and returns its ticket, for use with forget. It does not run the
// callback if cancellation has already happened, so callers test that first, as await_ready does.
int ClaudeCancellation::onCancel(std::function<void()> wake)
{
    m_wakes.emplace(m_nextTicket, std::move(wake));
    return m_nextTicket++;
}

ClaudeClient::ClaudeClient(ClaudeTransport &transport, ClaudeKeyStore &keys, QString host, Clock &clock,
                           QList<double> pauses)
    : m_transport(transport), m_keys(keys), m_host(std::move(host)), m_clock(clock), m_pauses(std::move(pauses))
{
}

QCoro::Task<> ClaudeClient::pause(double seconds, std::shared_ptr<ClaudeCancellation> cancellation) const
{
    co_await PauseAwaiter(m_clock, seconds, std::move(cancellation));
}

QCoro::Task<ClaudeAnswer> ClaudeClient::send(ClaudeRequest request, ClaudeSwitches switches,
                                             std::shared_ptr<ClaudeCancellation> cancellation) const
{
    const ClaudeHTTPRequest http = prepare(request, switches, false);
    // The lambda may capture by reference because this coroutine's frame, which owns the request
    // and the token, stays alive while it awaits. The empty second argument sets no extra
    // condition on a retry.
    co_return co_await whileBusy<ClaudeAnswer>(
        [this, &http, &request, &cancellation]() -> QCoro::Task<ClaudeAnswer> {
            const ClaudeTransport::Reply reply = co_await m_transport.post(http, cancellation);
            co_return AnswerParser::parse(reply.status, reply.body, request);
        },
        {}, cancellation);
}

QUrl ClaudeClient::endpoint(const QString &host, bool loopbackHttp)
{
    const QUrl url(host, QUrl::StrictMode);
    // Plain http passes only when the transport allows it and the host is a literal loopback
    // address.
    const bool plainLoopback = loopbackHttp && url.scheme() == u"http" && isLoopbackAddress(url.host());
    if (!url.isValid() || (url.scheme() != u"https" && !plainLoopback) || url.host().isEmpty()
        || !url.userInfo().isEmpty() || !(url.path().isEmpty() || url.path() == u"/") || url.hasQuery()
        || url.hasFragment())
        return {};
    QUrl messages = url;
    // Only the path is replaced, so a port in the setting is kept.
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
    const QUrl url = endpoint(m_host, m_transport.allowsLoopbackHttp());
    if (url.isEmpty())
        throw ClaudeError{Kind::network,
                          QStringLiteral("the setting \"%1\" is not an https address without a path.").arg(hostSetting)};
    // A missing key and one of nothing but white space end the same way, in noKey.
    const QString key = m_keys.readKey().value_or(QString()).trimmed();
    if (key.isEmpty())
        throw ClaudeError{Kind::noKey, {}};
    return {url,
            {{QStringLiteral("x-api-key"), key},
             {QStringLiteral("anthropic-version"), apiVersion.toString()},
             {QStringLiteral("content-type"), QStringLiteral("application/json")}},
            request.body(stream)};
}

QCoro::Task<ClaudeAnswer> ClaudeClient::stream(ClaudeRequest request, ClaudeSwitches switches,
                                               std::function<void(const ClaudeStreamProgress &)> progress,
                                               std::function<void(const CitedSentence &)> sentence,
                                               std::shared_ptr<ClaudeCancellation> cancellation) const
{
    // Streaming is an optional ability of the transport. Without it the call falls back to send,
    // which makes its own checks and request.
    auto *streaming = dynamic_cast<ClaudeStreamingTransport *>(&m_transport);
    if (!streaming)
        co_return co_await send(std::move(request), switches, std::move(cancellation));
    const ClaudeHTTPRequest http = prepare(request, switches, true);
    // Set once a sentence has reached the caller. From then on a retry is ruled out, since a new
    // attempt would hand over sentences again.
    bool handed = false;
    const auto cancelled = [&cancellation] { return cancellation && cancellation->isCancelled(); };
    co_return co_await whileBusy<ClaudeAnswer>(
        [&]() -> QCoro::Task<ClaudeAnswer> {
            // A new reader for each attempt, so nothing half read from a failed one carries over.
            ClaudeStreamReader reader(request);
            ClaudeStreamReply reply = co_await streaming->stream(http, cancellation);
            // A failed reply has its body whole, so the ordinary parser turns it into the error. A
            // 503 throws overloaded here, before any sentence was handed over, and is therefore
            // retried.
            if (const auto *failed = std::get_if<ClaudeStreamReply::Failed>(&reply.value))
                co_return AnswerParser::parse(failed->status, failed->body, request);
            auto &chunks = std::get<QCoro::AsyncGenerator<QByteArray>>(reply.value);
            try {
                QCORO_FOREACH(const QByteArray &chunk, chunks) {
                    const ClaudeStreamProgress before = reader.progress();
                    const QList<CitedSentence> sentences = reader.feed(chunk);
                    // progress may be empty and is called only when the counts changed; sentence
                    // is called unchecked and must be callable.
                    if (progress && reader.progress() != before)
                        progress(reader.progress());
                    for (const CitedSentence &s : sentences) {
                        // Set before the callback runs, so the sentence counts as handed over even
                        // if the callback throws.
                        handed = true;
                        sentence(s);
                    }
                    if (cancelled())
                        break;
                }
            } catch (const ClaudeError &) {
                // An abandoned transfer fails however the connection ends; the call was cancelled.
                if (cancelled())
                    throw ClaudeCancelled{};
                throw;
            }
            // Needed after the loop as well: the break above lands here, and a transfer may also
            // end without an error once cancelled. finish must not judge a partial reply in either
            // case.
            if (cancelled())
                throw ClaudeCancelled{};
            co_return reader.finish();
        },
        [&handed] { return !handed; }, cancellation);
}
