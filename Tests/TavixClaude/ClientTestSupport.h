#pragma once
// What the assistant's client tests share: a key store in memory, and the outcome of a call.

#include <TavixClaude/ClaudeAnswer.h>
#include <TavixClaude/ClaudeError.h>
#include <TavixClaude/ClaudeKeyStore.h>
#include <TavixClaude/ClaudeTransport.h>

#include <optional>

// Keeps the key in memory, counts how often it is read, and fails writes when told to.
class MemoryKeyStore final : public ClaudeKeyStore {
public:
    std::optional<QString> key;
    int reads = 0;
    bool failWrites = false;
    std::optional<QString> readKey() override
    {
        ++reads;
        return key;
    }
    void writeKey(const std::optional<QString> &k) override
    {
        if (failWrites)
            throw ClaudeError{ClaudeError::Kind::network, QStringLiteral("locked")};
        key = k;
    }
};

struct Outcome {
    std::optional<ClaudeAnswer> answer;
    std::optional<ClaudeError> error;
    bool cancelled = false;
    bool done = false;
};

inline QCoro::Task<> collect(QCoro::Task<ClaudeAnswer> call, Outcome &out)
{
    try {
        out.answer = co_await std::move(call);
    } catch (const ClaudeError &error) {
        out.error = error;
    } catch (const ClaudeCancelled &) {
        out.cancelled = true;
    }
    out.done = true;
}
