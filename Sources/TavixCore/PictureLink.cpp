#include <TavixCore/PictureLink.h>

#include <TavixCore/ComposedBook.h>

#include <Foundation/Numbers.h>

QString PictureLink::rawValue(Part part) { return part == Part::book ? u"b"_qs : u"p"_qs; }

std::optional<PictureLink::Part> PictureLink::part(const QString &rawValue)
{
    if (rawValue == u"b")
        return Part::book;
    if (rawValue == u"p")
        return Part::preview;
    return std::nullopt;
}

QString PictureLink::source(int block, Part part)
{
    return QLatin1String(scheme) + u"://"_qs + rawValue(part) + u'/' + QString::number(block) + u".png"_qs;
}

std::optional<PictureLink::Parsed> PictureLink::parse(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String(scheme))
        return std::nullopt;
    const std::optional<Part> which = part(url.host());
    if (!which)
        return std::nullopt;
    const QString path = url.path();
    if (!path.startsWith(u'/') || path.indexOf(u'/', 1) >= 0)
        return std::nullopt;
    const QString last = path.mid(1);
    if (!last.endsWith(u".png"_qs) || last.size() == 4)
        return std::nullopt;
    const std::optional<long long> block = Numbers::parseInteger(QStringView(last).chopped(4));
    if (!block || *block < 0 || *block > std::numeric_limits<int>::max())
        return std::nullopt;
    if (QString::number(*block) + u".png"_qs != last)
        return std::nullopt;
    return Parsed{*which, int(*block)};
}

ComposedBook ComposedBook::inlined() const
{
    if (pictures.isEmpty())
        return *this;

    static const QString link = u"src=\"tavix-picture://"_qs;
    static const QString data = u"src=\"data:image/png;base64,"_qs;
    qsizetype reserve = body.size();
    for (const QByteArray &png : pictures)
        reserve += png.size() * 4 / 3 + 32;
    QString out;
    out.reserve(reserve);

    qsizetype from = 0;
    for (;;) {
        const qsizetype at = body.indexOf(link, from);
        if (at < 0) {
            out += QStringView(body).mid(from);
            break;
        }
        out += QStringView(body).mid(from, at - from);
        const qsizetype after = at + link.size();
        const qsizetype quote = body.indexOf(u'"', after);
        std::optional<PictureLink::Parsed> parsed;
        if (quote >= 0)
            parsed = PictureLink::parse(QUrl(u"tavix-picture://"_qs + body.mid(after, quote - after), QUrl::StrictMode));
        const auto png = parsed ? pictures.constFind(parsed->block) : pictures.cend();
        if (png == pictures.cend()) {
            out += link;
            from = after;
            continue;
        }
        out += data;
        out += QString::fromLatin1(png->toBase64());
        from = quote;
    }

    ComposedBook book = *this;
    book.body = std::move(out);
    book.pictures.clear();
    book.storage = {};
    return book;
}
