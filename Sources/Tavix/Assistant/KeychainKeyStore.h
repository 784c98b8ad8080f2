#pragma once
// The user's API key in one keyring item: service "<application identifier>.claude", account
// "api-key". The key is never written anywhere else, nor logged.

#include <TavixClaude/ClaudeKeyStore.h>

class KeychainKeyStore final : public ClaudeKeyStore {
public:
    static QString service();
    static constexpr QStringView account = u"api-key";

    // Keys go to the keyring's default collection unless a test names another.
    explicit KeychainKeyStore(QString collection = {}) : m_collection(std::move(collection)) {}

    std::optional<QString> readKey() override;
    // Throws ClaudeError (network) with the keyring's message when the key cannot be stored.
    void writeKey(const std::optional<QString> &key) override;

private:
    QString m_collection;
};
