#include "UpdaterService.h"

#include <QFile>
#include <QJsonDocument>
#include <QUrl>

UpdaterService &UpdaterService::shared()
{
    static UpdaterService *service = new UpdaterService(bundledInfo(), SystemUpdater::make, SystemUpdater::log);
    return *service;
}

QJsonObject UpdaterService::bundledInfo()
{
    QFile file(QStringLiteral(":/info/Info.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

UpdaterService::UpdaterService(const QJsonObject &info, const UpdaterFactory &factory,
                               std::function<void(const QString &)> log)
{
    const QString feed = info.value(feedKey).toString();
    const QString channel = info.value(channelKey).toString();
    // A feed fetched over anything but https could hand out anybody's updates: it counts as missing.
    const QUrl feedUrl(feed, QUrl::StrictMode);
    if (feed.isEmpty() || !feedUrl.isValid() || feedUrl.scheme() != QLatin1String("https") || feedUrl.host().isEmpty()
        || channel.isEmpty())
        return;
    m_controller = factory(feed);
    if (!m_controller)
        return;
    m_controller->setHttpHeaders({{channelHeader, channel}});
    QString error;
    if (!m_controller->start(&error))
        log(QStringLiteral("Lorewick updater failed to start: %1").arg(error));
    // The framework may report from any thread; the value is taken on this object's.
    connect(m_controller.get(), &Updater::canCheckForUpdatesChanged, this, &UpdaterService::setCanCheck,
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [this, now = m_controller->canCheckForUpdates()] { setCanCheck(now); },
                              Qt::QueuedConnection);
}

UpdaterService::~UpdaterService() = default;

void UpdaterService::setCanCheck(bool canCheck)
{
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}
