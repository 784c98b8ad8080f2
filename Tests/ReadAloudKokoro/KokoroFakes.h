/*
 * Each fake records a request and keeps its callback, so a test can choose when and how it is
 * answered, and in particular answer it after a flush or a timeout. FakeSynth does this for whole
 * clips. FakeMaker and its engines sit one level lower and share a log of loads and syntheses.
 * Waiting syntheses are answered oldest first, and the methods that answer need one to be waiting.
 */
#pragma once
// A deterministic neural engine and clip maker: work finishes when the test says so.

#include <ReadAloudKokoro/KokoroEngine.h>
#include <QStringList>
#include <deque>

// A clip whose samples encode the text's length, so clips of different texts differ.
inline KokoroClip clipOf(const QString &text, int samples = 100, double rate = 24000)
{
    // Five characters give samples of 0.005. Texts of equal length give equal clips, so such clips
    // cannot be told apart by their samples.
    return {std::vector<float>(size_t(samples), float(text.size()) / 1000.0f), rate};
}

class FakeSynth : public KokoroSynthesizing {
public:
    // onPartial is empty unless the request was streamed, so a test may call it on streamed
    // requests alone.
    struct Call {
        QString text, voice;
        float speed;
        bool streamed;
        Partial onPartial;
        Done done;
    };
    std::deque<Call> calls;
    int cancels = 0;

    void clip(const QString &text, const QString &voice, float speed, Done done) override
    {
        calls.push_back({text, voice, speed, false, {}, std::move(done)});
    }
    void streamClip(const QString &text, const QString &voice, float speed, Partial onPartial, Done done) override
    {
        calls.push_back({text, voice, speed, true, std::move(onPartial), std::move(done)});
    }
    void cancelPending() override { ++cancels; }

    // Finishes the oldest request with a clip of `samples` samples, or with an error.
    void finish(int samples = 100)
    {
        // The request leaves the queue before its callback runs, because the callback may add the
        // next request at once.
        Call call = std::move(calls.front());
        calls.pop_front();
        call.done(clipOf(call.text, samples));
    }
    void fail(KokoroError error)
    {
        Call call = std::move(calls.front());
        calls.pop_front();
        call.done(error);
    }
};

class FakeNeuralEngine : public KokoroEngine {
public:
    // Kept outside the engine so that lines and callbacks remain readable after the engine is
    // destroyed.
    struct Log {
        QStringList lines;
        std::function<void(std::optional<QString>)> initialised;
        std::deque<std::function<void(ClipResult)>> syntheses;
        std::function<void()> cleaned;
    };
    explicit FakeNeuralEngine(Log *log) : m_log(log) {}
    void initialise(const QString &voice, std::function<void(std::optional<QString>)> done) override
    {
        m_log->lines << u"initialise "_qs + voice;
        // There is one slot: a second load replaces a callback that has not been used.
        m_log->initialised = std::move(done);
    }
    void synthesize(const QString &text, const QString &voice, float speed, std::function<void(ClipResult)> done) override
    {
        m_log->lines << QStringLiteral("synthesize %1 %2 %3").arg(text, voice).arg(speed);
        m_log->syntheses.push_back([done, text](ClipResult r) {
            // The test answers without knowing the text, so an empty clip means success and is
            // filled in here from the text. Errors and clips with samples pass unchanged.
            if (std::holds_alternative<KokoroClip>(r) && std::get<KokoroClip>(r).samples.empty())
                r = clipOf(text);
            done(r);
        });
    }
    void cleanUp(std::function<void()> done) override
    {
        m_log->lines << u"clean up"_qs;
        // Cleaning up ends within the call, unlike loads and syntheses, which wait for the test.
        done();
    }

private:
    Log *m_log;   // owned by the maker
};

class FakeMaker : public KokoroEngineMaker {
public:
    std::shared_ptr<FakeNeuralEngine::Log> log = std::make_shared<FakeNeuralEngine::Log>();
    int created = 0;
    void setCacheRoot(const QString &folder) override { log->lines << u"root "_qs + folder; }
    void setOffline(bool offline) override { log->lines << (offline ? u"offline"_qs : u"online"_qs); }
    std::unique_ptr<KokoroEngine> create(const QString &voice, const QString &models) override
    {
        ++created;
        log->lines << u"create "_qs + voice + u' ' + models;
        // The engine holds a plain pointer, so the log must outlive it.
        return std::make_unique<FakeNeuralEngine>(log.get());
    }
    // Ends the pending load, with a failure description or successfully.
    void initialised(std::optional<QString> failure = {})
    {
        // The slot is emptied first, so a load started by the callback keeps its own callback.
        // With no load pending, calling the empty function throws.
        std::exchange(log->initialised, nullptr)(failure);
    }
    void synthesised(ClipResult result = KokoroClip{})
    {
        auto done = std::move(log->syntheses.front());
        log->syntheses.pop_front();
        done(result);
    }
};
