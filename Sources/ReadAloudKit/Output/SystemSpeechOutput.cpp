/*
 * Hands prepared utterances to the synthesizer and turns its callbacks into events carrying the
 * caller's indices. m_live links each synthesizer id to its index, and an id missing from it
 * produces no event. A flush is pending for as long as m_pendingFlush holds a completion; during
 * that time events are held back and pause and resume do nothing. It can end through the last word
 * finishing, a pause, a failure or the timeout, and all of these meet in finishFlush().
 */
#include <Output/SystemSpeechOutput.h>

#include <Audio/AudioSink.h>
#include <QChar>
#include <algorithm>
#include <cmath>

SystemSpeechOutput::SystemSpeechOutput(SpeechEngine &renderer, std::shared_ptr<AudioSink> sink, Clock &clock,
                                       QObject *parent)
    : QObject(parent), m_clock(clock), m_synthesizer(renderer, std::move(sink), clock)
{
    m_synthesizer.didStart = [this](UtteranceID u) { didStart(u); };
    m_synthesizer.willSpeak = [this](UtteranceID u, Text::Range r, const QString &text) { willSpeak(u, r, text); };
    m_synthesizer.didFinish = [this](UtteranceID u) { didFinish(u); };
    m_synthesizer.didPause = [this] { didPause(); };
    m_synthesizer.didFail = [this](SpeechSynthesizer::Failure f) { didFail(f); };
}

void SystemSpeechOutput::enqueue(const QList<PreparedUtterance> &utterances)
{
    for (const PreparedUtterance &prepared : utterances) {
        SpeechSynthesizer::Utterance utterance;
        utterance.text = prepared.text;
        if (const std::optional<QString> &id = prepared.settings.voiceID) {
            // Only voices that were found are remembered, so an unknown id is looked up again next
            // time and leaves the utterance's voice unset.
            if (!m_voices.contains(*id))
                if (const std::optional<SpeechVoice> found = m_synthesizer.voice(*id))
                    m_voices.emplace(*id, *found);
            if (const auto it = m_voices.find(*id); it != m_voices.end())
                utterance.voice = it->second.identifier;
        }
        utterance.rate = prepared.settings.rate;
        utterance.postDelay = prepared.pauseAfter;
        if (prepared.settings.volume)
            utterance.volume = std::clamp(*prepared.settings.volume, 0.0f, 1.0f);
        m_live[m_synthesizer.speak(utterance)] = prepared.index;
    }
}

void SystemSpeechOutput::didStart(UtteranceID u)
{
    if (m_pendingFlush)
        return;
    if (const auto it = m_live.find(u); it != m_live.end())
        emitEvent(SpeechEvent::started(it->second));
}

void SystemSpeechOutput::willSpeak(UtteranceID u, Text::Range range, const QString &text)
{
    const bool isLast = isLastWord(range, text);
    // The last word and the pace are tracked even during a flush, because didFinish() needs to
    // know whether the utterance ended in its last word. An earlier word clears the mark.
    m_inLastWord = isLast ? std::optional(u) : std::nullopt;
    m_word.heard(range, u, m_clock.now());
    if (m_pendingFlush)
        return;
    if (const auto it = m_live.find(u); it != m_live.end())
        emitEvent(SpeechEvent::word(it->second, range));
}

void SystemSpeechOutput::didFinish(UtteranceID u)
{
    if (m_inLastWord == u) {
        m_inLastWord.reset();
        // There may be no word boundary left to pause at after the last word, so the end of the
        // utterance completes the flush.
        if (m_pendingFlush) {
            finishFlush();
            return;
        }
    }
    if (m_pendingFlush)
        return;
    if (const auto it = m_live.find(u); it != m_live.end()) {
        // The index is copied before the erase invalidates the iterator, and the entry is gone
        // before the event, so a handler that enqueues or stops finds the map up to date.
        const int index = it->second;
        m_live.erase(it);
        emitEvent(SpeechEvent::finished(index));
    }
}

// An ordinary pause() can arrive here too; with no flush pending, finishFlush() drops nothing.
void SystemSpeechOutput::didPause()
{
    // A pause the flush asked for ends the flush at once.
    finishFlush();
}

void SystemSpeechOutput::didFail(SpeechSynthesizer::Failure failure)
{
    m_live.clear();
    m_inLastWord.reset();
    // A waiting flush completes before onFailure is told, so its completion runs first.
    finishFlush();
    if (onFailure)
        onFailure(failure == SpeechSynthesizer::Failure::audioOutput ? SpeechFailure::audioUnavailable
                                                                     : SpeechFailure::voiceUnavailable);
}

bool SystemSpeechOutput::isLastWord(Text::Range range, const QString &text)
{
    // In "Hello world." the range 6 + 5 leaves only the full stop, so the word is last; 0 + 5
    // leaves " world." and is not. The end is held inside the text, and whole code points are read
    // so that a symbol stored as a surrogate pair is judged as one character.
    const qsizetype end = std::min(text.size(), range.start + range.length);
    for (const char32_t c : Text::codePoints(QStringView(text).mid(std::max<qsizetype>(0, end)))) {
        const QChar::Category category = QChar::category(c);
        const bool symbol = category == QChar::Symbol_Math || category == QChar::Symbol_Currency
            || category == QChar::Symbol_Modifier || category == QChar::Symbol_Other;
        if (!Text::isWhiteSpace(c) && !Text::isPunctuation(c) && !symbol)
            return false;
    }
    return true;
}

void SystemSpeechOutput::flush(std::function<void()> then)
{
    const bool inProgress = bool(m_pendingFlush);
    // A newer flush replaces the completion of an older one, which is then never called. The timer
    // and any requested pause carry on unchanged.
    m_pendingFlush = std::move(then);
    if (inProgress)
        return;   // the flush in progress ends as it would have and calls the new completion
    // Nothing is being spoken, so the completion runs before flush() returns.
    if (!m_synthesizer.isSpeaking() || m_synthesizer.isPaused()) {
        finishFlush();
        return;
    }
    double wait = flushLimit;
    if (m_inLastWord) {
        if (const auto &last = m_word.last) {
            // Estimates how long the last word still needs, with a margin. Five code units at 0.06
            // s give 5 * 0.06 * 1.3 + 0.05 = 0.44 s; if 0.1 s has passed, the wait is 0.34 s.
            const double expected = double(last->length) * m_word.perCharacter * 1.3 + 0.05;
            wait = std::clamp(expected - (m_clock.now() - last->at), 0.0, flushLimit);
        }
    } else if (!m_synthesizer.pauseAtWordBoundary()) {
        finishFlush();
        return;
    }
    // Rounds down to whole milliseconds; the tiny addition keeps a product just below a whole
    // number, through floating-point error, from losing a millisecond.
    const double milliseconds = std::floor(wait * 1000 + 1e-9);
    m_flushTimeout = m_clock.after(milliseconds / 1000, this, [this] { finishFlush(); });
}

void SystemSpeechOutput::finishFlush()
{
    m_flushTimeout.cancel();
    if (!m_pendingFlush)
        return;
    // The completion is taken out first, so it can start another flush and cannot run twice. The
    // old utterances are dropped before it is called, or anything it enqueues would be dropped
    // with them.
    const std::function<void()> completion = std::exchange(m_pendingFlush, nullptr);
    m_inLastWord.reset();
    dropAll();
    completion();
}

void SystemSpeechOutput::dropAll()
{
    // Clearing the map before stopping means that callbacks for the stopped utterances find no
    // index and emit nothing.
    m_live.clear();
    if (m_synthesizer.isSpeaking() || m_synthesizer.isPaused())
        m_synthesizer.stopSpeaking();
}

void SystemSpeechOutput::stop()
{
    m_flushTimeout.cancel();
    // Clearing the completion without calling it is what separates stop() from finishFlush().
    m_pendingFlush = nullptr;
    m_inLastWord.reset();
    dropAll();
}

void SystemSpeechOutput::pause()
{
    if (!m_pendingFlush)
        m_synthesizer.pauseAtWordBoundary();
}

void SystemSpeechOutput::resume()
{
    // Resuming during a flush would undo the pause the flush is waiting for.
    if (!m_pendingFlush)
        m_synthesizer.continueSpeaking();
}
