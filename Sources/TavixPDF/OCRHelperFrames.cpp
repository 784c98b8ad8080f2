#include "OCRHelperFrames.h"

#include <QStringDecoder>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace OCRHelperFrames {
namespace {

void putU32(QByteArray &out, uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putDouble(QByteArray &out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 8);
}

uint32_t u32At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<uint32_t>(bytes.constData() + at);
}

double doubleAt(const QByteArray &bytes, qsizetype at)
{
    const uint64_t bits = qFromLittleEndian<uint64_t>(bytes.constData() + at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

bool writeAll(int fd, const char *data, size_t size)
{
    if (size == 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::optional<QByteArray> readExactly(int fd, size_t size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += size_t(n);
    }
    return bytes;
}

QByteArray requestHeader(uint32_t width, uint32_t height)
{
    QByteArray out;
    putU32(out, tag);
    putU32(out, width);
    putU32(out, height);
    return out;
}

QByteArray reply(const Ocr::Recognition &recognition)
{
    QByteArray out;
    putU32(out, tag);
    switch (recognition.status) {
    case Ocr::Recognition::Status::recognized:
        break;
    case Ocr::Recognition::Status::failed:
        putU32(out, failed);
        putU32(out, 0);
        return out;
    case Ocr::Recognition::Status::unavailable:
        putU32(out, unavailable);
        putU32(out, 0);
        return out;
    }
    putU32(out, recognized);
    putU32(out, uint32_t(recognition.lines.size()));
    for (const Ocr::Line &line : recognition.lines) {
        const QByteArray text = line.text.toUtf8();
        putU32(out, uint32_t(text.size()));
        out.append(text);
        for (double value : {line.box.x, line.box.y, line.box.width, line.box.height, line.bottomLeft.x,
                             line.bottomLeft.y, line.bottomRight.x, line.bottomRight.y})
            putDouble(out, value);
    }
    return out;
}

std::optional<OCRHelper::Outcome> exchange(const QImage &pixels, int to, int from)
{
    using Outcome = OCRHelper::Outcome;
    const qint64 width = pixels.width();
    const qint64 height = pixels.height();
    if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX)
        return std::nullopt;
    const QByteArray header = requestHeader(uint32_t(width), uint32_t(height));
    if (!writeAll(to, header.constData(), size_t(header.size())))
        return std::nullopt;
    if (!writeAll(to, reinterpret_cast<const char *>(pixels.constBits()), size_t(pixels.sizeInBytes())))
        return std::nullopt;

    const std::optional<QByteArray> head = readExactly(from, 12);
    if (!head || u32At(*head, 0) != tag)
        return std::nullopt;
    const uint32_t status = u32At(*head, 4);
    if (status == unavailable)
        return Outcome{Outcome::Kind::unavailable, {}};
    if (status != recognized)
        return Outcome{Outcome::Kind::failed, {}};
    const uint32_t count = u32At(*head, 8);
    if (count > maxLines)
        return std::nullopt;

    Outcome outcome{Outcome::Kind::lines, {}};
    outcome.lines.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<QByteArray> length = readExactly(from, 4);
        if (!length)
            return std::nullopt;
        const uint32_t textBytes = u32At(*length, 0);
        if (textBytes > maxTextBytes)
            return std::nullopt;
        QByteArray raw;
        if (textBytes > 0) {
            const std::optional<QByteArray> read = readExactly(from, textBytes);
            if (!read)
                return std::nullopt;
            raw = *read;
        }
        const std::optional<QString> text = strictUtf8(raw);
        if (!text)
            return std::nullopt;
        const std::optional<QByteArray> reals = readExactly(from, 64);
        if (!reals)
            return std::nullopt;
        OCRHelper::Line line;
        line.text = *text;
        line.box = {doubleAt(*reals, 0), doubleAt(*reals, 8), doubleAt(*reals, 16), doubleAt(*reals, 24)};
        line.bottomLeft = {doubleAt(*reals, 32), doubleAt(*reals, 40)};
        line.bottomRight = {doubleAt(*reals, 48), doubleAt(*reals, 56)};
        outcome.lines.append(line);
    }
    return outcome;
}

} // namespace OCRHelperFrames
