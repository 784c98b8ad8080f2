#pragma once
// The byte frames between the recognition child and its parent. Integers are unsigned 32-bit
// little-endian, reals IEEE 754 doubles little-endian; every frame starts with the tag "TAVX"
// read as one number with T as its most significant byte.
//
// request: tag, width, height, width × height pixels (red, green, blue, one ignored byte)
// reply:   tag, status, count N, N line records
// line:    byte length L, L bytes of UTF-8, box x, y, width, height, bottom-left x, y, bottom-right x, y
//          (normalised image coordinates, origin bottom-left)

#include <TavixPDF/OCRHelper.h>

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace OCRHelperFrames {

constexpr uint32_t tag = 0x54415658;
constexpr uint64_t maxPixels = 40'000'000;
constexpr uint32_t maxLines = 100'000;
constexpr uint32_t maxTextBytes = 1'048'576;

enum Status : uint32_t {
    recognized = 0,
    failed = 1,      // no bitmap was made, or recognition threw
    unavailable = 2, // the recognizer cannot start
};

// Writes every byte, retrying partial and interrupted writes; false on any other failure.
bool writeAll(int fd, const char *data, size_t size);
// Reads exactly size bytes, retrying partial and interrupted reads; nothing at end of input or
// on failure.
std::optional<QByteArray> readExactly(int fd, size_t size);

QByteArray requestHeader(uint32_t width, uint32_t height);
QByteArray reply(const Ocr::Recognition &recognition);

// The parent's half of one exchange: writes the request, reads the reply. Nothing when the
// exchange broke (write or read failed, wrong tag, a count or length over its limit, text that
// is not UTF-8).
std::optional<OCRHelper::Outcome> exchange(const QImage &pixels, int to, int from);

} // namespace OCRHelperFrames
