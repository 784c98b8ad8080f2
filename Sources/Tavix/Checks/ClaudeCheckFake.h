#pragma once
// What the assistant check ("--claude-check") puts in place of the assistant's network and
// keyring for the whole run: a transport that answers every request on this machine with one
// scripted answer, whole or as paced events, keeping each request body; and a key store that
// holds one dummy key and counts its reads.

#include <TavixClaude/ClaudeKeyStore.h>
#include <TavixClaude/ClaudeTransport.h>

#include <QList>

#include <memory>
#include <mutex>

class Clock;

namespace ClaudeCheck {

// The one key the check's key store holds.
inline const QString dummyKey = QStringLiteral("plain-tag-for-demo");

class FakeTransport final : public ClaudeStreamingTransport {
public:
    // Streamed events are 30 ms apart on `clock`.
    explicit FakeTransport(Clock &clock);

    QCoro::Task<Reply> post(ClaudeHTTPRequest request, std::shared_ptr<ClaudeCancellation> cancellation) override;
    QCoro::Task<ClaudeStreamReply> stream(ClaudeHTTPRequest request, std::shared_ptr<ClaudeCancellation> cancellation) override;

    // Every request body received, in order of arrival.
    QList<QByteArray> bodies() const;
    // A streamed reply made while this is on ends with the stop reason "refusal".
    bool refuse() const;
    void setRefuse(bool refuse);

    // The answer to every request: three sentences, the first quoting six words of the first line
    // of the request's page 2 that has six words or more, the second a made-up quote on page 1,
    // the third without a page.
    static QString answer(const ClaudeHTTPRequest &request);
    // A streamed reply of `answer`, one server-sent event each, its text in pieces of 12 scalars.
    static QList<QByteArray> events(const QString &answer, bool refuse);

private:
    void record(const QByteArray &body);

    Clock &m_clock;
    mutable std::mutex m_lock;
    QList<QByteArray> m_bodies;
    bool m_refuse = false;
};

class MemoryKeys final : public ClaudeKeyStore {
public:
    std::optional<QString> readKey() override;
    // Keeps nothing: the dummy key stays.
    void writeKey(const std::optional<QString> &key) override;
    int count() const;

private:
    mutable std::mutex m_lock;
    int m_count = 0;
};

// The run's two, made on first use.
std::shared_ptr<FakeTransport> transport();
std::shared_ptr<MemoryKeys> keys();

} // namespace ClaudeCheck
