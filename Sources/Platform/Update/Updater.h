#pragma once
// The software-update framework as the application sees it: a controller made without starting,
// the HTTP headers of its requests, a start that can fail, whether a check is possible now (told
// as it changes, from any thread) and the check itself.

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Updater : public QObject {
    Q_OBJECT
public:
    virtual void setHttpHeaders(const QMap<QString, QString> &headers) = 0;
    // False, with *error saying why, when the updater cannot start.
    virtual bool start(QString *error) = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged(bool canCheck);
};

// Makes an updater for a feed address.
using UpdaterFactory = std::function<std::unique_ptr<Updater>(const QString &feed)>;

namespace SystemUpdater {
// This system's update framework. None is installed here: the updater it makes refuses to start.
std::unique_ptr<Updater> make(const QString &feed);
// One line to the system log.
void log(const QString &line);
} // namespace SystemUpdater
