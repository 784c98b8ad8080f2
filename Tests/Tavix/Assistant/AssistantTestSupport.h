#pragma once
// Scripted stand-ins for the assistant's network and key store, and answers to script.

#include "Assistant/ClaudeSettings.h"

#include <TavixClaude/ClaudeError.h>

#include "../../TavixClaude/ClientTestSupport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <coroutine>
#include <deque>

// Lets a scripted reply wait until the test releases it (or the call is cancelled).
class Hold {
public:
    auto wait()
    {
        struct Awaiter {
            Hold &hold;
            bool await_ready() const { return hold.m_open; }
            void await_suspend(std::coroutine_handle<> waiting) { hold.m_waiting = waiting; }
            void await_resume() const {}
        };
        return Awaiter{*this};
    }
    void release()
    {
        m_open = true;
        if (auto waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }
    bool waiting() const { return bool(m_waiting); }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiting;
};

// Answers each call with the next script: a whole reply, or chunks of a stream that may pause
// after `holdAfter` chunks until released.
class ScriptedTransport final : public ClaudeStreamingTransport {
public:
    struct Script {
        int status = 200;
        QByteArray body;            // of a whole reply or a failed stream
        QList<QByteArray> chunks;   // of a streamed one
        int holdAfter = -1;
    };
    std::deque<Script> scripts;
    Hold hold;
    QList<ClaudeHTTPRequest> sent;

    QCoro::Task<Reply> post(ClaudeHTTPRequest request, std::shared_ptr<ClaudeCancellation> cancellation) override
    {
        sent.append(request);
        Script script = next();
        if (script.holdAfter >= 0)
            co_await held(cancellation);
        co_return Reply{script.status, script.body};
    }

    QCoro::Task<ClaudeStreamReply> stream(ClaudeHTTPRequest request, std::shared_ptr<ClaudeCancellation> cancellation) override
    {
        sent.append(request);
        Script script = next();
        if (script.status != 200)
            co_return ClaudeStreamReply{ClaudeStreamReply::Failed{script.status, script.body}};
        co_return ClaudeStreamReply{chunks(this, script, cancellation)};
    }

private:
    Script next()
    {
        Script script = scripts.front();
        scripts.pop_front();
        return script;
    }
    QCoro::Task<> held(std::shared_ptr<ClaudeCancellation> cancellation)
    {
        const int ticket = cancellation ? cancellation->onCancel([this] { hold.release(); }) : -1;
        co_await hold.wait();
        if (cancellation) {
            cancellation->forget(ticket);
            if (cancellation->isCancelled())
                throw ClaudeError{ClaudeError::Kind::network, QStringLiteral("aborted")};
        }
    }
    static QCoro::AsyncGenerator<QByteArray> chunks(ScriptedTransport *self, Script script,
                                                    std::shared_ptr<ClaudeCancellation> cancellation)
    {
        for (int i = 0; i < script.chunks.size(); ++i) {
            if (i == script.holdAfter)
                co_await self->held(cancellation);
            co_yield script.chunks[i];
        }
    }
};

inline QString sentenceJson(const QString &text, int page, const QString &quote = {})
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("label"), QString()},
                                                       {QStringLiteral("text"), text},
                                                       {QStringLiteral("page"), page},
                                                       {QStringLiteral("quote"), quote}})
                                 .toJson(QJsonDocument::Compact));
}

inline QByteArray wholeAnswer(const QStringList &sentences)
{
    const QString text = QStringLiteral("{\"sentences\":[") + sentences.join(u',') + QStringLiteral("]}");
    return QJsonDocument(QJsonObject{{QStringLiteral("content"),
                                      QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                             {QStringLiteral("text"), text}}}},
                                     {QStringLiteral("stop_reason"), QStringLiteral("end_turn")},
                                     {QStringLiteral("model"), QStringLiteral("claude-haiku-5-5")},
                                     {QStringLiteral("usage"), QJsonObject{{QStringLiteral("input_tokens"), 12345},
                                                                           {QStringLiteral("output_tokens"), 678}}}})
        .toJson(QJsonDocument::Compact);
}
