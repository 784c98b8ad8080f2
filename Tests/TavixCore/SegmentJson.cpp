#include "SegmentJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace SegmentJson {
namespace {

std::optional<TextSegment> segment(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    const QJsonArray box = o.value(u"box").toArray();
    if (!o.value(u"text").isString() || box.size() != 4 || !o.value(u"fontSize").isDouble())
        return std::nullopt;
    for (const QJsonValue &v : box)
        if (!v.isDouble())
            return std::nullopt;
    return TextSegment{o.value(u"text").toString(),
                       {box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble()},
                       o.value(u"fontSize").toDouble()};
}

std::optional<PageInput> page(const QJsonValue &value, qint64 position, QString *error)
{
    PageInput result{position, 612, 792, {}};
    QJsonArray segments;
    if (value.isArray()) {
        segments = value.toArray();
    } else {
        const QJsonObject o = value.toObject();
        result.index = o.value(u"index").toInteger(position);
        result.width = o.value(u"width").toDouble(612);
        result.height = o.value(u"height").toDouble(792);
        segments = o.value(u"segments").toArray();
    }
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const auto s = segment(segments[i]);
        if (!s) {
            if (error)
                *error = u"page %1, segment %2: needs text, box [x, y, width, height] and fontSize"_qs
                             .arg(position).arg(i);
            return std::nullopt;
        }
        result.segments.append(*s);
    }
    return result;
}

} // namespace

std::optional<QList<PageInput>> readPages(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    QJsonArray pages;
    if (document.isArray())
        pages.append(document.array());
    else if (document.object().contains(u"pages"))
        pages = document.object().value(u"pages").toArray();
    else
        pages.append(document.object());
    QList<PageInput> result;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const auto p = page(pages[i], i, error);
        if (!p)
            return std::nullopt;
        result.append(*p);
    }
    return result;
}

std::optional<QList<PageInput>> readPagesFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return readPages(file.readAll(), error);
}

QByteArray write(const QList<TextSegment> &segments)
{
    QJsonArray out;
    for (const TextSegment &s : segments)
        out.append(QJsonObject{{u"text"_qs, s.text},
                               {u"box"_qs, QJsonArray{s.box.x, s.box.y, s.box.width, s.box.height}},
                               {u"fontSize"_qs, s.fontSize}});
    return QJsonDocument(out).toJson(QJsonDocument::Indented);
}

} // namespace SegmentJson
