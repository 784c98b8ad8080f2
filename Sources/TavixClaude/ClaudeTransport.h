#pragma once
// How the client reaches the service: over Qt Network in the application, scripted in tests.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <variant>

struct ClaudeHTTPRequest {
    QUrl url;
    QMap<QString, QString> headers;
    QByteArray body;
    bool operator==(const ClaudeHTTPRequest &) const = default;
};

// A cancelled call ends with this, never with a ClaudeError.
struct ClaudeCancelled {};

// Set by whoever runs a call; a pause or a transfer in progress ends at once.
class ClaudeCancellation {
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();
    // Runs `wake` once at cancellation unless forgotten first.
    int onCancel(std::function<void()> wake);
    void forget(int ticket) { m_wakes.erase(ticket); }

private:
    bool m_cancelled = false;
    int m_nextTicket = 0;
    std::map<int, std::function<void()>> m_wakes;
};

class ClaudeTransport {
public:
    struct Reply {
        int status = 0; // 0 when no HTTP response came
        QByteArray body;
    };

    virtual ~ClaudeTransport() = default;
    // Any status is a reply; only a failure to get one throws (ClaudeError, or ClaudeCancelled
    // once `cancellation` is set).
    virtual QCoro::Task<Reply> post(ClaudeHTTPRequest request, std::shared_ptr<ClaudeCancellation> cancellation) = 0;
    // Plain http to a loopback address, for a test server only.
    virtual bool allowsLoopbackHttp() const { return false; }
};

// The reply to a streamed POST: a failure status with its whole body, or the body's chunks as
// they arrive, each ending at a line feed except perhaps the last.
struct ClaudeStreamReply {
    struct Failed {
        int status = 0;
        QByteArray body;
    };
    std::variant<Failed, QCoro::AsyncGenerator<QByteArray>> value;
};

class ClaudeStreamingTransport : public ClaudeTransport {
public:
    // Chunks end with a ClaudeError when the connection fails while reading.
    virtual QCoro::Task<ClaudeStreamReply> stream(ClaudeHTTPRequest request,
                                                  std::shared_ptr<ClaudeCancellation> cancellation) = 0;
};
