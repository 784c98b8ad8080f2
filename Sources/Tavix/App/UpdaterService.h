#pragma once
// The update hook: starts the update framework only when the application's built-in info names an
// https update feed and a release channel, sends the channel with every request, and tells the menu
// whether "Check for Updates…" exists and is enabled.

#include <Update/Updater.h>

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>

class UpdaterService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    static inline const QString feedKey = QStringLiteral("UpdateFeedURL");
    static inline const QString channelKey = QStringLiteral("LWUpdateChannelToken");
    static inline const QString channelHeader = QStringLiteral("X-Lorewick-Channel");

    // Over the built-in info and this system's framework; made on first use (main thread).
    static UpdaterService &shared();
    UpdaterService(const QJsonObject &info, const UpdaterFactory &factory, std::function<void(const QString &)> log);
    ~UpdaterService() override;

    // The built-in info (a Qt resource).
    static QJsonObject bundledInfo();

    // Present when the framework was set up, for the whole run.
    Updater *controller() const { return m_controller.get(); }
    bool canCheckForUpdates() const { return m_canCheck; }

signals:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void setCanCheck(bool canCheck);
    std::unique_ptr<Updater> m_controller;
    bool m_canCheck = false;
};
