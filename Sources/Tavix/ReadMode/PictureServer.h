#pragma once
// The pictures a reader page asks for through "tavix-picture" links: PNG data by part and block.
// GUI thread.

#include <TavixCore/PictureLink.h>

#include <QByteArray>
#include <QMap>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

class PictureServer : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QMap<PictureLink::Part, QMap<int, QByteArray>> parts;

    // The PNG data a link names; nothing for a bad link or a picture not held.
    std::optional<QByteArray> picture(const QUrl &url) const;
    void requestStarted(QWebEngineUrlRequestJob *job) override;
    // Answers `job` with `data` of the MIME `type`, or fails it as not found without data.
    static void answer(QWebEngineUrlRequestJob *job, const std::optional<QByteArray> &data, const QByteArray &type);
};
