/*
 * Encodes samples to AAC in an MPEG-4 file, and copies such a file with a chapter track added,
 * through FFmpeg. The encoder gathers samples per channel, sends them on in whole frames and hands
 * the resulting packets to the muxer until finish flushes the rest. The copy moves packets without
 * encoding them again, and edits the chapter track only once the file is closed. Errors become
 * exceptions, and the owning types free the FFmpeg objects as those unwind.
 */
#include "Mpeg4ChapterTrack.h"

#include <TavixCore/Mpeg4Audio.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}
#include <cmath>

namespace {

// A negative code is an FFmpeg error, whose description is appended after a colon; with the
// default 0 the message is `what` alone.
[[noreturn]] void fail(const char *what, int code = 0)
{
    QString detail = QString::fromUtf8(what);
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        detail += QStringLiteral(": ") + QString::fromUtf8(text);
    }
    throw AudioExportFileError{detail};
}

// FFmpeg calls report failure below zero, so positive results pass too.
void check(int code, const char *what)
{
    if (code < 0)
        fail(what, code);
}

struct OutputCloser {
    void operator()(AVFormatContext *context) const
    {
        if (!context)
            return;
        // Freeing the context does not close its byte stream, so the stream goes first. Formats
        // flagged AVFMT_NOFILE have none of this kind to close.
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

Output openOutput(const QString &path)
{
    AVFormatContext *context = nullptr;
    // The muxer is chosen by name, so the extension of the path does not decide the format.
    check(avformat_alloc_output_context2(&context, nullptr, "ipod", path.toUtf8().constData()),
          "cannot make the MPEG-4 muxer");
    // Owned before the file is opened, so the context is freed when avio_open fails.
    Output output(context);
    check(avio_open(&output->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE), "cannot create the audio file");
    return output;
}

class AacEncoder final : public AacFileWriter {
public:
    AacEncoder(const QString &path, const AudioFormat &format);
    const AudioFormat &format() const override { return m_format; }
    void write(const AudioBuffer &buffer) override;
    void finish() override;

private:
    // Apart, so that a constructor that throws half-way still frees what it made.
    struct Members;
    std::unique_ptr<Members> m;
    AudioFormat m_format;
};

struct AacEncoder::Members {
    Output output;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    std::vector<std::vector<float>> pending;   // per channel, not yet a whole frame
    // The next frame's time in samples, as the codec's time base is 1 / rate.
    qint64 pts = 0;
    bool headerWritten = false;
    bool finished = false;

    // Runs before the output member is destroyed. The FFmpeg free functions accept null pointers,
    // so a constructor that stopped early is covered.
    ~Members()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }

    // Hands over packets until the encoder wants more input or has been flushed. Called after
    // every send, because an encoder with unread packets may refuse the next frame.
    void drain()
    {
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            check(got, "the AAC encoder failed");
            // The muxer may choose another time base for the stream when it writes the header, so
            // packet times are converted from the codec's.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, ready for the next round.
            check(av_interleaved_write_frame(output.get(), packet), "cannot write the audio file");
        }
    }

    // Needs `count` samples waiting in each channel, and no more than the frame_size the buffer
    // was made for.
    void send(int count)
    {
        // The encoder may still hold a reference to the samples of the frame before; this gives
        // the frame a buffer of its own in that case.
        check(av_frame_make_writable(frame), "cannot make an audio frame");
        frame->nb_samples = count;
        for (size_t c = 0; c < pending.size(); ++c) {
            auto *plane = reinterpret_cast<float *>(frame->extended_data[c]);
            std::copy(pending[c].begin(), pending[c].begin() + count, plane);
            pending[c].erase(pending[c].begin(), pending[c].begin() + count);
        }
        frame->pts = pts;
        // With frames of 1024 samples the times run 0, 1024, 2048.
        pts += count;
        check(avcodec_send_frame(codec, frame), "the AAC encoder failed");
        drain();
    }
};

// The order matters: the codec is set up before it is opened, its parameters reach the stream once
// it is open, and the header is written from those.
AacEncoder::AacEncoder(const QString &path, const AudioFormat &format) : m(std::make_unique<Members>()), m_format(format)
{
    const int rate = int(std::lround(format.sampleRate));
    if (rate <= 0 || format.channels < 1 || format.channels > 8)
        fail("the audio format cannot be encoded");
    const AVCodec *aac = avcodec_find_encoder_by_name("aac");
    if (!aac)
        fail("no AAC encoder");
    m->output = openOutput(path);
    m->codec = avcodec_alloc_context3(aac);
    m->frame = av_frame_alloc();
    m->packet = av_packet_alloc();
    if (!m->codec || !m->frame || !m->packet)
        fail("out of memory");
    m->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m->codec->sample_rate = rate;
    av_channel_layout_default(&m->codec->ch_layout, format.channels);
    m->codec->bit_rate = 64000 * format.channels;
    m->codec->time_base = {1, rate};
    // Such a container keeps the codec's setup data in its header. The flag has to be set before
    // avcodec_open2, so that the data is there to copy to the stream.
    if (m->output->oformat->flags & AVFMT_GLOBALHEADER)
        m->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(m->codec, aac, nullptr), "cannot start the AAC encoder");
    m->stream = avformat_new_stream(m->output.get(), nullptr);
    if (!m->stream)
        fail("cannot add the audio track");
    check(avcodec_parameters_from_context(m->stream->codecpar, m->codec), "cannot describe the audio track");
    m->stream->time_base = m->codec->time_base;
    check(avformat_write_header(m->output.get(), nullptr), "cannot write the audio file");
    m->headerWritten = true;

    m->frame->format = AV_SAMPLE_FMT_FLTP;
    m->frame->sample_rate = rate;
    check(av_channel_layout_copy(&m->frame->ch_layout, &m->codec->ch_layout), "cannot make an audio frame");
    // The frame size is known only once the codec is open.
    m->frame->nb_samples = m->codec->frame_size;
    check(av_frame_get_buffer(m->frame, 0), "cannot make an audio frame");
    m->pending.resize(size_t(format.channels));
}

// Expects interleaved samples with the channel count given at construction: in stereo, the second
// channel of frame 3 is sample 7. Must not be called after finish, which gives up the output.
void AacEncoder::write(const AudioBuffer &buffer)
{
    const int channels = m_format.channels;
    const qint64 frames = buffer.frames();
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            m->pending[size_t(c)].push_back(buffer.samples[size_t(f * channels + c)]);
    const size_t frameSize = size_t(m->codec->frame_size);
    // Less than a frame stays behind for the next call: of 2500 waiting samples with frames of
    // 1024, two frames go out and 452 remain.
    while (m->pending[0].size() >= frameSize)
        m->send(int(frameSize));
}

// Sends the remainder as a short frame, which is allowed only as the last one, then flushes and
// writes the trailer. A second call does nothing.
void AacEncoder::finish()
{
    if (m->finished)
        return;
    if (!m->pending[0].empty())
        m->send(int(m->pending[0].size()));
    // A null frame tells the encoder that the input has ended, so drain gets the packets it held
    // back and then AVERROR_EOF.
    check(avcodec_send_frame(m->codec, nullptr), "the AAC encoder failed");
    m->drain();
    check(av_write_trailer(m->output.get()), "cannot finish the audio file");
    m->finished = true;
    m->output.reset();
}

void addChapterTrack(const QString &source, const QString &target, const std::vector<ChapterMark> &chapters)
{
    AVFormatContext *opened = nullptr;
    check(avformat_open_input(&opened, source.toUtf8().constData(), nullptr, nullptr), "cannot read the encoded audio");
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> input(opened, [](AVFormatContext *c) {
        avformat_close_input(&c);
    });
    check(avformat_find_stream_info(input.get(), nullptr), "cannot read the encoded audio");
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0)
        throw AudioExportError::silent;
    AVStream *from = input->streams[audio];

    Output output = openOutput(target);
    AVStream *to = avformat_new_stream(output.get(), nullptr);
    if (!to)
        fail("cannot add the audio track");
    check(avcodec_parameters_copy(to->codecpar, from->codecpar), "cannot describe the audio track");
    // A tag from the source container may not suit the target; 0 lets the muxer pick its own.
    to->codecpar->codec_tag = 0;
    to->time_base = from->time_base;

    // The context frees this array and its entries, so they come from FFmpeg's allocators. For no
    // chapters a null result is accepted.
    output->chapters = static_cast<AVChapter **>(av_calloc(chapters.size(), sizeof(AVChapter *)));
    if (!output->chapters && !chapters.empty())
        throw AudioExportError::chapters;
    for (const ChapterMark &mark : chapters) {
        auto *chapter = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
        if (!chapter)
            throw AudioExportError::chapters;
        // Attached before it is filled in, so that a failure further down still frees it with the
        // context. The ids start at 1.
        output->chapters[output->nb_chapters++] = chapter;
        chapter->id = output->nb_chapters;
        chapter->time_base = {1, 1000};
        chapter->start = std::llround(mark.start * 1000);
        // Times are in milliseconds, and a chapter lasts at least one: start 12.3456 and duration
        // 0.0002 give 12346 to 12347.
        chapter->end = chapter->start + std::max<qint64>(1, std::llround(mark.duration * 1000));
        if (av_dict_set(&chapter->metadata, "title", mark.title.constData(), 0) < 0)
            throw AudioExportError::chapters;
    }
    // The chapters go only into the chapter track, not also into a list of the muxer's own.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "movflags", "+disable_chpl", 0);
    const int header = avformat_write_header(output.get(), &options);
    // Freed before the result is checked, because check may throw.
    av_dict_free(&options);
    check(header, "cannot write the audio file");

    AVPacket *packet = av_packet_alloc();
    if (!packet)
        fail("out of memory");
    std::unique_ptr<AVPacket, void (*)(AVPacket *)> owned(packet, [](AVPacket *p) { av_packet_free(&p); });
    for (;;) {
        const int read = av_read_frame(input.get(), packet);
        if (read == AVERROR_EOF)
            break;
        check(read, "cannot read the encoded audio");
        // Packets of other streams are dropped, and unreferenced so that the packet can be reused.
        if (packet->stream_index != audio) {
            av_packet_unref(packet);
            continue;
        }
        av_packet_rescale_ts(packet, from->time_base, to->time_base);
        packet->stream_index = to->index;
        // The byte position belonged to the source file; -1 means unknown.
        packet->pos = -1;
        check(av_interleaved_write_frame(output.get(), packet), "cannot write the audio file");
    }
    check(av_write_trailer(output.get()), "cannot finish the audio file");
    // Closes the file, so that the movie box is complete on disk when the next call opens it by
    // path.
    output.reset();
    makeChapterTrackTimedText(target);
}

} // namespace

// C linkage and default visibility keep the name findable for the loader in mpeg4Audio. The caller
// owns the writer that openAacFile returns.
extern "C" __attribute__((visibility("default"))) const Mpeg4Audio *lorewickMpeg4Audio()
{
    static const Mpeg4Audio functions{
        [](const QString &path, const AudioFormat &format) -> AacFileWriter * { return new AacEncoder(path, format); },
        addChapterTrack};
    return &functions;
}
