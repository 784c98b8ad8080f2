#pragma once
// Where speech is played: 16-bit mono PCM pushed in, and how much of it has been heard.

#include <QtGlobal>
#include <functional>
#include <vector>

class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Opens the output at a sample rate; false when no audio output can start.
    virtual bool start(int sampleRate) = 0;
    virtual bool isStarted() const = 0;
    virtual int sampleRate() const = 0;
    // Appends samples behind what is already waiting to be played.
    virtual void write(const std::vector<qint16> &samples) = 0;
    // Frames played since start().
    virtual qint64 playedFrames() const = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Drops whatever has not been played and closes the output.
    virtual void stop() = 0;
    // The output's own volume, 0 … 1, applied to what plays from now on (kept across restarts).
    virtual void setVolume(float) {}

    // Called when a started output fails (the device went away).
    std::function<void()> onFailure;
};
