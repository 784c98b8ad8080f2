// The muxer writes its chapter track with a QuickTime text sample entry whose font has no name.
// Players of audio books look for 3GPP timed text, so the finished file's movie box is edited: the
// chapter track gets a "tx3g" entry with the font "Sans-Serif", the language "eng" and the
// extended language tag "en". The media data comes before the movie box and does not move.

#include "Mpeg4ChapterTrack.h"

#include <TavixCore/AudioExport.h>

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <optional>

namespace {

[[noreturn]] void fail() { throw AudioExportError::chapters; }

// One box of the movie box's tree; only the boxes on the way to the chapter track are opened.
struct Box {
    QByteArray type;
    QByteArray payload;        // leaves only
    std::vector<Box> children; // containers only
    bool container = false;
};

bool opens(const QByteArray &type)
{
    static const std::array<QByteArray, 5> containers{"moov", "trak", "mdia", "minf", "stbl"};
    return std::find(containers.begin(), containers.end(), type) != containers.end();
}

std::vector<Box> parse(QByteArrayView bytes)
{
    std::vector<Box> boxes;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8)
            fail();
        const quint32 size = qFromBigEndian<quint32>(bytes.data() + at);
        // Sizes 0 (to the end) and 1 (64 bits) never occur inside a movie box this muxer writes.
        if (size < 8 || qsizetype(size) > bytes.size() - at)
            fail();
        Box box;
        box.type = bytes.sliced(at + 4, 4).toByteArray();
        const QByteArrayView body = bytes.sliced(at + 8, size - 8);
        box.container = opens(box.type);
        if (box.container)
            box.children = parse(body);
        else
            box.payload = body.toByteArray();
        boxes.push_back(std::move(box));
        at += size;
    }
    return boxes;
}

QByteArray bytesOf(const Box &box)
{
    QByteArray body = box.payload;
    for (const Box &child : box.children)
        body += bytesOf(child);
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(8 + body.size()), out.data());
    return out + box.type + body;
}

Box *child(Box &box, const char *type)
{
    for (Box &c : box.children)
        if (c.type == type)
            return &c;
    return nullptr;
}

// The handler type of a track's media ("soun", "text", ...).
QByteArray handlerOf(Box &track)
{
    Box *media = child(track, "mdia");
    Box *handler = media ? child(*media, "hdlr") : nullptr;
    if (!handler || handler->payload.size() < 12)
        return {};
    return handler->payload.mid(8, 4);
}

QByteArray big16(quint16 v)
{
    QByteArray out(2, '\0');
    qToBigEndian(v, out.data());
    return out;
}

// The sample description: display flags 0, justification 0 and 0, background black and opaque, an
// empty default text box, the default style (characters 0 to 0, font 1, plain, 12 points, black),
// and a font table naming font 1 "Sans-Serif".
QByteArray textSampleEntry()
{
    static const QByteArray font = "Sans-Serif";
    QByteArray entry(6, '\0');            // reserved
    entry += big16(1);                    // data reference index
    entry += QByteArray(4, '\0');         // display flags
    entry += QByteArray(2, '\0');         // horizontal and vertical justification
    entry += QByteArray("\0\0\0\xff", 4); // background colour
    entry += QByteArray(8, '\0');         // default text box
    entry += big16(0) + big16(0) + big16(1) + QByteArray("\0\x0c", 2) + QByteArray("\0\0\0\xff", 4);
    const QByteArray fonts = big16(1) + big16(1) + char(font.size()) + font;
    entry += bytesOf({"ftab", fonts, {}, false});
    QByteArray description(4, '\0');      // version and flags
    description += QByteArray("\0\0\0\x01", 4);
    return description + bytesOf({"tx3g", entry, {}, false});
}

void retitle(Box &track)
{
    Box *media = child(track, "mdia");
    Box *header = media ? child(*media, "mdhd") : nullptr;
    Box *info = media ? child(*media, "minf") : nullptr;
    Box *table = info ? child(*info, "stbl") : nullptr;
    Box *descriptions = table ? child(*table, "stsd") : nullptr;
    if (!header || !descriptions || header->payload.isEmpty())
        fail();
    // The language, packed as three 5-bit letters, follows the times, which version 1 keeps in 64 bits.
    const qsizetype language = header->payload.at(0) == 1 ? 4 + 8 + 8 + 4 + 8 : 4 + 4 + 4 + 4 + 4;
    if (header->payload.size() < language + 2)
        fail();
    qToBigEndian<quint16>(((u'e' - 0x60) << 10) | ((u'n' - 0x60) << 5) | (u'g' - 0x60), header->payload.data() + language);
    descriptions->payload = textSampleEntry();
    if (!child(*media, "elng")) {
        const auto after = std::find_if(media->children.begin(), media->children.end(),
                                        [](const Box &b) { return b.type == "mdhd"; });
        media->children.insert(after + 1, Box{"elng", QByteArray(4, '\0') + QByteArray("en", 3), {}, false});
    }
}

} // namespace

void makeChapterTrackTimedText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        fail();
    // The top-level boxes, up to the movie box, which must be the last.
    qint64 at = 0;
    std::optional<qint64> movie;
    const qint64 end = file.size();
    while (at < end) {
        if (!file.seek(at))
            fail();
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            fail();
        quint64 size = qFromBigEndian<quint32>(header.constData());
        if (size == 1 && header.size() == 16)
            size = qFromBigEndian<quint64>(header.constData() + 8);
        else if (size == 0)
            size = quint64(end - at);
        if (size < 8 || size > quint64(end - at))
            fail();
        if (header.mid(4, 4) == "moov")
            movie = at;
        at += qint64(size);
    }
    if (!movie || !file.seek(*movie))
        fail();
    const QByteArray bytes = file.readAll();
    std::vector<Box> top = parse(bytes);
    if (top.size() != 1 || top.front().type != "moov")
        fail();
    int edited = 0;
    for (Box &track : top.front().children)
        if (track.type == "trak" && handlerOf(track) == "text") {
            retitle(track);
            ++edited;
        }
    if (edited != 1)
        fail();
    const QByteArray rewritten = bytesOf(top.front());
    if (!file.seek(*movie) || file.write(rewritten) != rewritten.size() || !file.resize(*movie + rewritten.size()))
        fail();
    if (!file.flush())
        fail();
}
