#pragma once
// MPEG-4 audio files through FFmpeg: AAC encoding as samples arrive, and a copy of an encoded file
// with a chapter track added. Failures throw AudioExportFileError (or AudioExportError).
//
// FFmpeg and the seventy-odd libraries it pulls in live in a module of their own, loaded by the
// first export (Mpeg4Module.cpp): loading them took most of a tenth of a second at every start of
// a window that never exports.

#include <TavixCore/AudioExport.h>

#include <QByteArray>
#include <vector>

class AacFileWriter {
public:
    virtual ~AacFileWriter() = default;
    virtual const AudioFormat &format() const = 0;
    virtual void write(const AudioBuffer &buffer) = 0;
    // Flushes the encoder and closes the file.
    virtual void finish() = 0;
};

struct ChapterMark {
    QByteArray title;     // UTF-8
    double start = 0;
    double duration = 0;
};

// What the module hands out.
struct Mpeg4Audio {
    // Creates the file; 64 kbit/s per channel.
    AacFileWriter *(*openAacFile)(const QString &path, const AudioFormat &format);
    // Copies the audio of `source` unchanged into `target` with a chapter track of 3GPP timed
    // text, one sample per chapter, that the audio track names as its chapter list. Throws
    // AudioExportError::silent when the source has no audio.
    void (*addChapterTrack)(const QString &source, const QString &target, const std::vector<ChapterMark> &chapters);
};

// The module's functions, loaded on first use. Throws AudioExportFileError when it cannot load.
const Mpeg4Audio &mpeg4Audio();
