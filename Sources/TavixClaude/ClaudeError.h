#pragma once
// The assistant's one error type; every case carries the sentence the panel shows.

#include <QString>

struct ClaudeError {
    // The cases with a text come first.
    enum class Kind {
        refused,  // text: the reply's explanation, may be empty
        rejected, // text: the service's message, or "HTTP n"
        network,  // text: what the transport said
        off,
        noConsent,
        noKey,
        nothingToSend,
        badKey,
        rateLimited,
        overloaded,
        truncated,
        unreadable,
    };
    Kind kind = Kind::unreadable;
    QString text;
    bool operator==(const ClaudeError &) const = default;

    QString message() const;
};
