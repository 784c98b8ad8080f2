#pragma once
// Sends a question to the Messages API and reads the reply, whole or as it arrives, after the
// refusals that must come before anything is sent.

#include <TavixClaude/ClaudeAnswer.h>
#include <TavixClaude/ClaudeError.h>
#include <TavixClaude/ClaudeKeyStore.h>
#include <TavixClaude/ClaudeRequest.h>
#include <TavixClaude/ClaudeStreamReader.h>
#include <TavixClaude/ClaudeTransport.h>

#include <Foundation/Clock.h>

#include <QList>
#include <functional>

struct ClaudeSwitches {
    bool enabled = false;
    bool consented = false;
    bool operator==(const ClaudeSwitches &) const = default;
};

class ClaudeClient {
public:
    static constexpr QStringView apiVersion = u"2026-10-21";
    static constexpr QStringView hostSetting = u"claude.host";

    // Seconds between attempts while the service is overloaded.
    static inline const QList<double> busyPauses{2.0, 6.0};

    // `host` is the API host setting. Pauses run on `clock`.
    ClaudeClient(ClaudeTransport &transport, ClaudeKeyStore &keys, QString host, Clock &clock,
                 QList<double> pauses = busyPauses);

    // Throws ClaudeError: off, noConsent, nothingToSend, network (a host that is not accepted),
    // noKey, in that order; the key store is read only when every earlier check passes.
    ClaudeHTTPRequest prepare(const ClaudeRequest &request, ClaudeSwitches switches, bool stream) const;

    // The Messages endpoint on `host`, or an empty URL when the host is not accepted: an https
    // URL of a host and optional port, with no user, path, query or fragment.
    static QUrl endpoint(const QString &host, bool loopbackHttp);

    // The answer of a whole reply. Throws ClaudeError, or ClaudeCancelled when `cancellation`
    // is set during a pause.
    QCoro::Task<ClaudeAnswer> send(ClaudeRequest request, ClaudeSwitches switches,
                                   std::shared_ptr<ClaudeCancellation> cancellation = {}) const;

    // The answer of a streamed reply; each sentence goes to `sentence` as soon as it is complete,
    // after the chunk's new counts went to `progress` (when given). Without a streaming transport
    // the answer comes whole and neither is called. Only an attempt that showed no sentence is
    // tried again.
    QCoro::Task<ClaudeAnswer> stream(ClaudeRequest request, ClaudeSwitches switches,
                                     std::function<void(const ClaudeStreamProgress &)> progress,
                                     std::function<void(const CitedSentence &)> sentence,
                                     std::shared_ptr<ClaudeCancellation> cancellation = {}) const;

    // Runs `body` until it succeeds, or fails otherwise than overloaded, or the pauses are
    // spent, or `again` says no.
    template <typename T>
    QCoro::Task<T> whileBusy(std::function<QCoro::Task<T>()> body, std::function<bool()> again,
                             std::shared_ptr<ClaudeCancellation> cancellation) const
    {
        for (qsizetype attempt = 0;; ++attempt) {
            try {
                co_return co_await body();
            } catch (const ClaudeError &error) {
                if (error.kind != ClaudeError::Kind::overloaded || attempt >= m_pauses.size() || (again && !again()))
                    throw;
            }
            co_await pause(m_pauses[attempt], cancellation);
        }
    }

private:
    QCoro::Task<> pause(double seconds, std::shared_ptr<ClaudeCancellation> cancellation) const;

    ClaudeTransport &m_transport;
    ClaudeKeyStore &m_keys;
    QString m_host;
    Clock &m_clock;
    QList<double> m_pauses;
};
