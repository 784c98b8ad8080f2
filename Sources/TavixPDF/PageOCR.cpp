#include "PageOCR.h"

#include "OCRHelper.h"

#include <Foundation/Text.h>
#include <Ocr/Recognizer.h>

#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

// The process-wide values. Never destroyed: a pass abandoned by the watch may still be running
// when the process ends.
struct Shared {
    std::mutex lock; // guards every field; never held while recognition runs
    bool helperMade = false;
    std::shared_ptr<OCRHelper> helper;
    int inFlight = 0;
    std::optional<Clock::time_point> busySince;
    bool answered = false;
    int lost = 0;
    int unavailable = 0;
    std::shared_ptr<PageOCR::Watch> watch = std::make_shared<PageOCR::Watch>();
    std::function<std::unique_ptr<Ocr::Recognizer>()> makeRecognizer;
    unsigned generation = 0; // changes when recognizers are to be made afresh
};

Shared &shared()
{
    static Shared *values = new Shared;
    return *values;
}

thread_local PageOCR::Tally *innermostTally = nullptr;

// The recognizer of passes run in this process for this thread: starting an engine costs more
// than a pass, so each thread keeps one.
struct ThreadRecognizer {
    std::shared_ptr<Ocr::Recognizer> recognizer;
    unsigned generation = 0;
};
thread_local ThreadRecognizer threadRecognizer;

} // namespace

PageOCR::Tally::Tally() : m_outer(innermostTally)
{
    innermostTally = this;
}

PageOCR::Tally::~Tally()
{
    innermostTally = m_outer;
}

void PageOCR::countLost()
{
    {
        std::lock_guard guard(shared().lock);
        ++shared().lost;
    }
    for (Tally *tally = innermostTally; tally; tally = tally->m_outer)
        ++tally->m_lost;
}

void PageOCR::countUnavailable()
{
    {
        std::lock_guard guard(shared().lock);
        ++shared().unavailable;
    }
    for (Tally *tally = innermostTally; tally; tally = tally->m_outer)
        ++tally->m_unavailable;
}

std::unique_ptr<Ocr::Recognizer> PageOCR::request()
{
    std::function<std::unique_ptr<Ocr::Recognizer>()> make;
    {
        std::lock_guard guard(shared().lock);
        make = shared().makeRecognizer;
    }
    return make ? make() : Ocr::makeTesseract();
}

std::shared_ptr<PageOCR::Watch> PageOCR::watch()
{
    std::lock_guard guard(shared().lock);
    return shared().watch;
}

int PageOCR::lost()
{
    std::lock_guard guard(shared().lock);
    return shared().lost;
}

int PageOCR::unavailable()
{
    std::lock_guard guard(shared().lock);
    return shared().unavailable;
}

bool PageOCR::answered()
{
    std::lock_guard guard(shared().lock);
    return shared().answered;
}

void PageOCR::setAnswered()
{
    std::lock_guard guard(shared().lock);
    shared().answered = true;
}

std::optional<std::chrono::steady_clock::time_point> PageOCR::busySince()
{
    std::lock_guard guard(shared().lock);
    return shared().busySince;
}

std::shared_ptr<OCRHelper> PageOCR::helper()
{
    std::lock_guard guard(shared().lock);
    Shared &s = shared();
    if (!s.helperMade) {
        s.helperMade = true;
        if (const std::optional<QString> path = OCRHelper::locate())
            s.helper = std::make_shared<OCRHelper>(*path, QStringList{QStringLiteral("--ocr-helper")}, s.watch);
    }
    return s.helper;
}

void PageOCR::replaceHelper(std::shared_ptr<OCRHelper> helper)
{
    std::lock_guard guard(shared().lock);
    shared().helperMade = true;
    shared().helper = std::move(helper);
}

void PageOCR::resetForTesting(std::shared_ptr<OCRHelper> helper,
                              std::function<std::unique_ptr<Ocr::Recognizer>()> makeRecognizer)
{
    std::lock_guard guard(shared().lock);
    Shared &s = shared();
    s.helperMade = true;
    s.helper = std::move(helper);
    s.makeRecognizer = std::move(makeRecognizer);
    ++s.generation;
    s.inFlight = 0;
    s.busySince.reset();
    s.answered = false;
    s.lost = 0;
    s.unavailable = 0;
    s.watch = std::make_shared<Watch>();
}

QList<PageOCR::Read> PageOCR::read(const QImage &image, double width, double height)
{
    const std::shared_ptr<Watch> watch = PageOCR::watch();
    if (watch->stalled()) {
        countLost();
        return {};
    }
    {
        std::lock_guard guard(shared().lock);
        if (shared().inFlight == 0)
            shared().busySince = Clock::now();
        ++shared().inFlight;
    }
    struct Leave {
        ~Leave()
        {
            std::lock_guard guard(shared().lock);
            if (--shared().inFlight == 0)
                shared().busySince.reset();
        }
    } leave;

    QList<Ocr::Line> lines;
    if (const std::shared_ptr<OCRHelper> client = helper()) {
        using Kind = OCRHelper::Outcome::Kind;
        OCRHelper::Outcome outcome = client->read(image, watch->limit(), watch->idle(), true);
        if (outcome.kind == Kind::lost) {
            if (watch->stalled()) {
                countLost();
                return {};
            }
            // A child that sat idle may only have been slow to start: once more, without the idle limit.
            outcome = client->read(image, watch->limit(), std::nullopt, true);
        }
        switch (outcome.kind) {
        case Kind::lines:
            lines = std::move(outcome.lines);
            break;
        case Kind::failed:
            return {};
        case Kind::unavailable:
            countUnavailable();
            return {};
        case Kind::lost:
            countLost();
            return {};
        }
    } else {
        unsigned generation;
        {
            std::lock_guard guard(shared().lock);
            generation = shared().generation;
        }
        if (!threadRecognizer.recognizer || threadRecognizer.generation != generation)
            threadRecognizer = {request(), generation};
        const std::shared_ptr<Ocr::Recognizer> recognizer = threadRecognizer.recognizer;
        auto result = std::make_shared<Ocr::Recognition>();
        const bool ran = watch->run(recognizer, [recognizer, image, result] {
            *result = recognizer->recognize(image);
            if (result->status != Ocr::Recognition::Status::recognized)
                throw result->status;
        });
        if (!ran) {
            // A pass given up may still be running on the recognizer; the next one gets another.
            threadRecognizer = {};
            // Once the watch has stalled the pass may still be running: its result is not read.
            if (watch->stalled())
                countLost();
            else if (result->status == Ocr::Recognition::Status::unavailable)
                countUnavailable();
            return {};
        }
        lines = std::move(result->lines);
    }

    setAnswered();
    QList<Read> reads;
    for (const Ocr::Line &line : lines) {
        const QString text = Text::trimBlanks(line.text);
        if (text.isEmpty())
            continue;
        const double maxY = line.box.y + line.box.height;
        Read read;
        read.segment.text = text;
        read.segment.box = Box{line.box.x * width, (1 - maxY) * height, line.box.width * width, line.box.height * height};
        read.segment.fontSize = line.box.height * height;
        read.slant = std::atan2((line.bottomRight.y - line.bottomLeft.y) * height,
                                (line.bottomRight.x - line.bottomLeft.x) * width);
        reads.append(read);
    }
    return reads;
}
