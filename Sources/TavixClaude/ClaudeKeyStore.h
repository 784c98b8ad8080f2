#pragma once
// Where the API key is kept: the system's secret store in the application, memory in tests.

#include <QString>
#include <optional>

class ClaudeKeyStore {
public:
    virtual ~ClaudeKeyStore() = default;
    virtual std::optional<QString> readKey() = 0;
    // Stores `key`, or removes the stored key when given none. Throws ClaudeError on failure.
    virtual void writeKey(const std::optional<QString> &key) = 0;
};
