/*
 * Lets tests replace output, rendering and playback at three interfaces and decide when each step
 * ends. FakeOutput holds a flush completion until finishFlush, FakeEngine queues renders until
 * completeNext or completeAll, and FakeSink moves its position only through play. No thread or
 * timer is involved, so callbacks run inside the test's own calls and results repeat exactly.
 */
#pragma once
// Stand-ins for a voice, a synthesis engine and an audio device, driven by the test.

#include <Audio/AudioSink.h>
#include <Output/SpeechOutput.h>
#include <Speech/SpeechEngine.h>
#include <Speech/WordAlignment.h>
#include <QStringList>
#include <deque>

// A voice that records what it is told; flush completions wait until the test runs them.
class FakeOutput : public SpeechOutput {
public:
    // Holds the calls in order. prefetches() leaves no entry, so merely asking for it does not
    // disturb a comparison.
    QStringList log;
    // Neither flush nor stop empties this list. It grows until the test clears it.
    QList<PreparedUtterance> enqueued;
    QList<PreparedUtterance> prefetched;
    std::function<void()> pendingFlush;
    bool flushesAtOnce = true;
    bool wantsPrefetch = false;
    bool volumeAnswer = false;

    void enqueue(const QList<PreparedUtterance> &utterances) override
    {
        QStringList indices;
        for (const PreparedUtterance &u : utterances)
            indices << QString::number(u.index);
        log << u"enqueue "_qs + indices.join(u',');
        enqueued += utterances;
    }
    void flush(std::function<void()> then) override
    {
        log << u"flush"_qs;
        pendingFlush = std::move(then);   // a later flush replaces the earlier completion
        // The completion then runs inside flush, after "flush" was logged, so whatever it enqueues
        // comes later in the log.
        if (flushesAtOnce)
            finishFlush();
    }
    void finishFlush()
    {
        // Empties pendingFlush before the call, so a completion that flushes again can store its
        // successor, and a second finishFlush does nothing.
        if (auto then = std::exchange(pendingFlush, nullptr))
            then();
    }
    void stop() override
    {
        log << u"stop"_qs;
        // A stop drops the waiting completion without running it.
        pendingFlush = nullptr;
    }
    void pause() override { log << u"pause"_qs; }
    void resume() override { log << u"resume"_qs; }
    bool prefetches() const override { return wantsPrefetch; }
    void prefetch(const QList<PreparedUtterance> &utterances) override
    {
        log << u"prefetch"_qs;
        prefetched += utterances;
    }
    bool setVolume(float) override
    {
        log << u"volume"_qs;
        return volumeAnswer;
    }
    // Plays the voice's part by passing an event to the listener, with no check that the chunk was
    // ever enqueued.
    void send(const SpeechEvent &event) { emitEvent(event); }
    QList<int> enqueuedIndices() const
    {
        QList<int> out;
        for (const PreparedUtterance &u : enqueued)
            out << u.index;
        return out;
    }
};

// A synthesis engine whose renders finish when the test says so.
class FakeEngine : public SpeechEngine {
public:
    struct Pending {
        SpeechRequest request;
        // Copies of a stop_source share one state, so a request made on the copy that render
        // returns is seen here.
        std::stop_source stop;
        std::function<void(SpeechAudio)> done;
    };
    std::deque<Pending> pending;
    QList<SpeechRequest> requests;
    QList<SpeechVoice> installed = {{u"gmw/en-GB"_qs, u"English"_qs, u"en-gb"_qs}};
    // Counts calls of voice(), whether or not the identifier was found.
    int lookups = 0;

    QList<SpeechVoice> voices() const override { return installed; }
    std::optional<SpeechVoice> voice(const QString &identifier) const override
    {
        ++const_cast<FakeEngine *>(this)->lookups;
        for (const SpeechVoice &v : installed)
            if (v.identifier == identifier)
                return v;
        return std::nullopt;
    }
    std::stop_source render(SpeechRequest request, QObject *, std::function<void(SpeechAudio)> done) override
    {
        requests << request;
        pending.push_back({request, {}, std::move(done)});
        return pending.back().stop;
    }
    // Answers at once and ignores the stop token. The request is still recorded.
    SpeechAudio renderNow(const SpeechRequest &request, std::stop_token) override
    {
        requests << request;
        return audioFor(request.text);
    }
    // 1000 samples of 1000 per word at 10 kHz (0.1 s), each word starting on its thousand.
    static SpeechAudio audioFor(const QString &text)
    {
        SpeechAudio audio;
        audio.sampleRate = 10000;
        // The word count before the append gives the start frame: 0 for the first word, 1000 for
        // the second, 2000 for the third.
        for (const Text::Range &word : spokenWords(text))
            audio.words.push_back({qint64(audio.words.size()) * 1000, word});
        audio.samples.assign(audio.words.size() * 1000, 1000);
        return audio;
    }
    // Finishes the oldest render that was not cancelled.
    bool completeNext()
    {
        // Cancelled renders are removed on the way and their done is not called. False means that
        // nothing was left to finish.
        while (!pending.empty()) {
            // The entry leaves the queue before done runs, because done may call render and append
            // to it.
            Pending p = std::move(pending.front());
            pending.pop_front();
            if (!p.stop.stop_requested()) {
                p.done(audioFor(p.request.text));
                return true;
            }
        }
        return false;
    }
    void completeAll()
    {
        // Also finishes renders that a done callback adds meanwhile, so the loop ends only once
        // callbacks stop asking for more.
        while (completeNext()) {}
    }
};

// An audio device whose played position the test moves.
class FakeSink : public AudioSink {
public:
    // Set to false to act as a device that cannot be opened. start then changes nothing.
    bool canStart = true;
    bool started = false;
    bool paused = false;
    int rate = 0;
    qint64 written = 0;
    qint64 played = 0;
    int stops = 0;
    // Collects everything written across restarts, since neither start nor stop clears it, unlike
    // written and played.
    std::vector<qint16> samples;

    bool start(int sampleRate) override
    {
        if (!canStart)
            return false;
        started = true;
        rate = sampleRate;
        written = played = 0;
        return true;
    }
    bool isStarted() const override { return started; }
    int sampleRate() const override { return rate; }
    void write(const std::vector<qint16> &pcm) override
    {
        written += qint64(pcm.size());
        samples.insert(samples.end(), pcm.begin(), pcm.end());
    }
    qint64 playedFrames() const override { return played; }
    void pause() override { paused = true; }
    void resume() override { paused = false; }
    void stop() override
    {
        ++stops;
        started = paused = false;
        written = played = 0;
    }
    // Plays on by some seconds (never past what was written, never while paused).
    void play(double seconds)
    {
        // At 10000 Hz a quarter of a second adds 2500 frames, or fewer if less was written.
        if (!paused)
            played = std::min(written, played + qint64(seconds * rate));
    }
};
