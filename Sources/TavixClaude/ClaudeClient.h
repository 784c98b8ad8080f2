#pragma once
// Turns a question into the HTTPS request of the Messages API, after the refusals that must
// come before anything is sent.

#include <TavixClaude/ClaudeKeyStore.h>
#include <TavixClaude/ClaudeRequest.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

struct ClaudeHTTPRequest {
    QUrl url;
    QMap<QString, QString> headers;
    QByteArray body;
    bool operator==(const ClaudeHTTPRequest &) const = default;
};

struct ClaudeSwitches {
    bool enabled = false;
    bool consented = false;
    bool operator==(const ClaudeSwitches &) const = default;
};

class ClaudeClient {
public:
    static constexpr QStringView apiVersion = u"2026-10-21";
    static constexpr QStringView hostSetting = u"claude.host";

    // `host` is the API host setting. Plain http to a loopback address is for the test server
    // only: the transport's seam turns it on, never a setting.
    ClaudeClient(QString host, ClaudeKeyStore &keys, bool loopbackHttp = false);

    // Throws ClaudeError: off, noConsent, nothingToSend, network (a host that is not accepted),
    // noKey, in that order; the key store is read only when every earlier check passes.
    ClaudeHTTPRequest prepare(const ClaudeRequest &request, ClaudeSwitches switches, bool stream) const;

    // The Messages endpoint on `host`, or an empty URL when the host is not accepted: an https
    // URL of a host and optional port, with no user, path, query or fragment.
    static QUrl endpoint(const QString &host, bool loopbackHttp);

private:
    QString m_host;
    ClaudeKeyStore &m_keys;
    bool m_loopbackHttp;
};
