#include "PictureServer.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

std::optional<QByteArray> PictureServer::picture(const QUrl &url) const
{
    const std::optional<PictureLink::Parsed> link = PictureLink::parse(url);
    if (!link)
        return std::nullopt;
    const auto part = parts.constFind(link->part);
    if (part == parts.cend())
        return std::nullopt;
    const auto data = part->constFind(link->block);
    if (data == part->cend())
        return std::nullopt;
    return *data;
}

void PictureServer::answer(QWebEngineUrlRequestJob *job, const std::optional<QByteArray> &data, const QByteArray &type)
{
    if (!data) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(*data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
}

void PictureServer::requestStarted(QWebEngineUrlRequestJob *job)
{
    answer(job, picture(job->requestUrl()), "image/png");
}
