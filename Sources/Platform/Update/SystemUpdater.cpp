/*
 * Supplies an updater that cannot start, whatever the feed: start() fails with a message and
 * checks do nothing. Log lines go to syslog.
 */
#include "Updater.h"

#include <syslog.h>

namespace {

class AbsentUpdater : public Updater {
public:
    void setHttpHeaders(const QMap<QString, QString> &) override {}
    bool start(QString *error) override
    {
        if (error)
            *error = QStringLiteral("no software-update framework is installed on this system");
        return false;
    }
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override {}
};

} // namespace

namespace SystemUpdater {

std::unique_ptr<Updater> make(const QString &) { return std::make_unique<AbsentUpdater>(); }

void log(const QString &line)
{
    // The fixed format keeps percent signs in the line from being read as conversions.
    syslog(LOG_NOTICE, "%s", line.toUtf8().constData());
}

} // namespace SystemUpdater
