#pragma once
// A read engine over the neural-voice front on fakes and a recording system voice, timed by the
// test's clock.

#include "ReadMode/ReadEngine.h"

#include "ReadAloudKit/Fakes.h"
#include "ReadAloudKokoro/KokoroFakes.h"

#include <Foundation/Clock.h>
#include <Foundation/Defaults.h>
#include <ReadAloudKokoro/KokoroClipCache.h>
#include <ReadAloudKokoro/KokoroModelStore.h>
#include <ReadAloudKokoro/KokoroReader.h>
#include <ReadAloudKokoro/KokoroRuntime.h>

#include <QTemporaryDir>

#include <memory>

struct EngineRig {
    // `offered`: whether the neural voice is offered on this rig's machine.
    EngineRig(Clock &clock, Defaults &defaults, bool offered = false,
              std::shared_ptr<SpeechOutput> system = std::make_shared<FakeOutput>())
        : runtime(dir.filePath(u"Kokoro"_qs), &maker, clock), cache(runtime, 1000, 600, clock),
          store(runtime.root(), runtime, cache), models(runtime), kokoro(store, models, clips, defaults, offered),
          voice(std::dynamic_pointer_cast<FakeOutput>(system)), engine(kokoro, system, defaults, clock)
    {
    }

    QTemporaryDir dir;
    FakeMaker maker;
    FakeSynth clips;
    KokoroRuntime runtime;
    KokoroClipCache cache;
    KokoroModelStore store;
    ReadAloudModels models;
    KokoroReader kokoro;
    // The system voice when it is the recording one.
    std::shared_ptr<FakeOutput> voice;
    ReadEngine engine;
};
