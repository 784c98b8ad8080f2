#include "Assistant/ClaudeSettings.h"

#include "Assistant/KeychainKeyStore.h"

#include <TavixClaude/URLSessionTransport.h>

#include <Foundation/Defaults.h>

ClaudeServices &ClaudeServices::current()
{
    static ClaudeServices services{std::make_shared<URLSessionTransport>(URLSessionTransport::shared()),
                                   std::make_shared<KeychainKeyStore>(), true};
    return services;
}

ClaudeSettings &ClaudeSettings::shared()
{
    static ClaudeSettings *settings = new ClaudeSettings(ClaudeServices::current());
    return *settings;
}

ClaudeSettings::ClaudeSettings(ClaudeServices services, Defaults *defaults, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_defaults(defaults ? defaults : &Defaults::standard())
{
    if (m_services.persist) {
        m_switches = {m_defaults->boolean(enabledKey.toString()).value_or(false),
                      m_defaults->boolean(consentedKey.toString()).value_or(false)};
        m_streaming = m_defaults->boolean(streamKey.toString()).value_or(false);
    }
    refreshKey();
}

QString ClaudeSettings::host() const
{
    if (!m_services.persist)
        return defaultHost.toString();
    return m_defaults->string(ClaudeClient::hostSetting.toString()).value_or(defaultHost.toString());
}

void ClaudeSettings::set(ClaudeSwitches switches)
{
    m_switches = switches;
    if (m_services.persist) {
        m_defaults->set(enabledKey.toString(), switches.enabled);
        m_defaults->set(consentedKey.toString(), switches.consented);
    }
    refreshKey();
    emit changed();
}

void ClaudeSettings::setStreaming(bool streaming)
{
    m_streaming = streaming;
    if (m_services.persist)
        m_defaults->set(streamKey.toString(), streaming);
    emit changed();
}

void ClaudeSettings::refreshKey()
{
    const bool had = m_hasKey;
    if (m_switches.enabled && m_switches.consented)
        m_hasKey = !m_services.keys->readKey().value_or(QString()).trimmed().isEmpty();
    else
        m_hasKey = false;
    if (had != m_hasKey)
        emit changed();
}
