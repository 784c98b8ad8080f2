#pragma once
// MPEG-4 audio files through FFmpeg: AAC encoding as samples arrive, and a copy of an encoded file
// with a chapter track added. Failures throw AudioExportFileError (or AudioExportError).

#include <TavixCore/AudioExport.h>
#include <memory>

class AacFileWriter {
public:
    // Creates the file; 64 kbit/s per channel.
    AacFileWriter(const QString &path, const AudioFormat &format);
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter &) = delete;
    AacFileWriter &operator=(const AacFileWriter &) = delete;

    const AudioFormat &format() const { return m_format; }
    void write(const AudioBuffer &buffer);
    // Flushes the encoder and closes the file.
    void finish();

private:
    struct Members;
    std::unique_ptr<Members> m;
    AudioFormat m_format;
};

struct ChapterMark {
    QByteArray title;     // UTF-8
    double start = 0;
    double duration = 0;
};

// Copies the audio of `source` unchanged into `target` with a chapter track of 3GPP timed text,
// one sample per chapter, that the audio track names as its chapter list. Throws
// AudioExportError::silent when the source has no audio.
void addChapterTrack(const QString &source, const QString &target, const std::vector<ChapterMark> &chapters);

// Gives the chapter track of a finished file the timed-text description players look for. Throws
// AudioExportError::chapters when the file is not laid out as the muxer writes it.
void makeChapterTrackTimedText(const QString &path);
