#include "Assistant/KeychainKeyStore.h"

#include <TavixClaude/ClaudeError.h>

#include <Foundation/BuildInfo.h>
#include <Keychain/SecretStore.h>

#include <QStringDecoder>

QString KeychainKeyStore::service()
{
    return BuildInfo::identifier() + QStringLiteral(".claude");
}

std::optional<QString> KeychainKeyStore::readKey()
{
    const std::optional<QByteArray> bytes = SecretStore::read(service(), account.toString());
    if (!bytes)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString key = utf8.decode(*bytes);
    if (utf8.hasError())
        return std::nullopt;
    return key;
}

void KeychainKeyStore::writeKey(const std::optional<QString> &key)
{
    if (!key || key->isEmpty()) {
        SecretStore::remove(service(), account.toString());
        return;
    }
    // Stored over the old item in one step, so a failed write keeps the key there was.
    try {
        SecretStore::write(service(), account.toString(), QStringLiteral("Lorewick assistant API key"), key->toUtf8(),
                           m_collection);
    } catch (const SecretStore::Failure &failure) {
        throw ClaudeError{ClaudeError::Kind::network, failure.message};
    }
}
