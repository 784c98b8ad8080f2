#pragma once
// What the neural voice can fail with, and the clips it makes.

#include <QString>
#include <functional>
#include <variant>
#include <vector>

struct KokoroError {
    enum class Kind {
        damaged,            // the installed files could not be loaded; detail says why
        audioUnavailable,
        notInstalled,
        timedOut,
        cancelled,          // the work was cancelled (an unload interrupted a load)
        failed,             // the engine reported an error; detail is its description
    };
    Kind kind = Kind::failed;
    QString detail;

    static KokoroError damaged(QString detail) { return {Kind::damaged, std::move(detail)}; }
    static KokoroError audioUnavailable() { return {Kind::audioUnavailable, {}}; }
    static KokoroError notInstalled() { return {Kind::notInstalled, {}}; }
    static KokoroError timedOut() { return {Kind::timedOut, {}}; }
    static KokoroError cancelled() { return {Kind::cancelled, {}}; }
    static KokoroError failed(QString description) { return {Kind::failed, std::move(description)}; }

    // The sentence shown to the reader.
    QString description() const;
    bool operator==(const KokoroError &) const = default;
};

// One clip of the neural voice: mono float samples.
struct KokoroClip {
    std::vector<float> samples;
    double sampleRate = 0;
    double duration() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
    bool operator==(const KokoroClip &) const = default;
};

using ClipResult = std::variant<KokoroClip, KokoroError>;

// Makes clips. Every callback runs on the main thread, later than the call that asked for it,
// and `done` exactly once.
class KokoroSynthesizing {
public:
    using Done = std::function<void(ClipResult)>;
    using Partial = std::function<void(std::vector<float> samples, double sampleRate)>;

    virtual ~KokoroSynthesizing() = default;
    virtual void clip(const QString &text, const QString &voice, float speed, Done done) = 0;
    // The same, reporting samples as they are made where the maker can.
    virtual void streamClip(const QString &text, const QString &voice, float speed, Partial onPartial, Done done) = 0;
    virtual void cancelPending() = 0;
};
