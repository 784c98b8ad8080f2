/*
 * Reads a plan aloud by keeping the output supplied with a few sentences and following its events.
 * play() flushes the output and queues the first sentences in the completion; after that each
 * finished event brings in more, and each started event moves the current position. The queue
 * decides which indices come next, the cache prepares their utterances, and the output speaks
 * them. Changes of text or of skipped runs stop everything, rebuild the queue or cache, and play
 * again only if reading was under way.
 */
#include <Reader/ReadingController.h>

#include <QPointer>
#include <algorithm>

ReadingController::ReadingController(std::shared_ptr<SpeechOutput> output, ReadAloudSettings settings,
                                     QObject *parent)
    : QObject(parent), m_settings(settings), m_output(std::move(output)), m_cache(ReadAloudPlan(), settings)
{
    // The output is shared and may outlive the controller, so the handler holds a guarded pointer
    // and does nothing once the controller is gone.
    m_output->setOnEvent([self = QPointer<ReadingController>(this)](const SpeechEvent &event) {
        if (self)
            self->handle(event);
    });
}

void ReadingController::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (onState)
        onState(state);
}

void ReadingController::load(ReadAloudPlan plan, const QList<IndexRange> &skipping)
{
    // Stopping first keeps the output from speaking, or reporting on, indices of the old plan.
    stop();
    m_plan = std::move(plan);
    const int n = m_plan.count();
    m_skipped = SkippingQueue::normalised(skipping, n);
    m_queue = SkippingQueue(n, m_skipped);
    m_cache = ReadAloudPrepCache(m_plan, m_settings);
    m_current = 0;
}

void ReadingController::retext(ReadAloudPlan plan)
{
    // With a different number of sentences the old indices no longer fit, so this becomes a fresh
    // load: no skipped runs, position 0, and idle.
    if (plan.count() != m_plan.count()) {
        load(std::move(plan));
        return;
    }
    const int current = m_current;
    // stop() sets the state to idle, so it is saved first. A paused reading therefore ends up idle
    // at the same sentence.
    const State state = m_state;
    stop();
    m_plan = std::move(plan);
    m_cache = ReadAloudPrepCache(m_plan, m_settings);
    m_current = current;
    if (state == State::playing)
        play(m_current);
}

void ReadingController::skipRuns(const QList<IndexRange> &runs)
{
    // Both sides are compared in normalised form, so the same runs written differently do not
    // interrupt the speech.
    const QList<IndexRange> normalised = SkippingQueue::normalised(runs, m_plan.count());
    if (normalised == m_skipped)
        return;
    const int current = m_current;
    const State state = m_state;
    stop();
    m_queue = SkippingQueue(m_plan.count(), normalised);
    m_skipped = normalised;
    m_current = current;
    if (state == State::playing)
        play(m_current);
}

void ReadingController::update(const ReadAloudSettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    m_cache.update(settings);
    // While playing, the current sentence starts again with the new settings. While paused, only
    // the cache changes and what the output already holds stays as it was.
    if (m_state == State::playing)
        play(m_current);
}

void ReadingController::play(std::optional<int> from)
{
    const int n = m_plan.count();
    // An empty plan must leave here, since the clamp below needs an upper bound of at least 0.
    // With ten sentences, a request for 99 starts at 9.
    if (n == 0)
        return;
    const int c = std::clamp(from.value_or(m_current), 0, n - 1);
    m_current = c;
    // State and position are set before the flush, because the completion checks them and may run
    // before flush() returns.
    setState(State::playing);
    m_queue.clear();
    m_output->flush([self = QPointer<ReadingController>(this), c] {
        // By the time the output is quiet the reader may have paused, stopped or moved elsewhere;
        // the completion then no longer applies.
        if (!self || self->m_state != State::playing || self->m_current != c)
            return;
        // The new sentences are queued only now, because the flush drops whatever the output held
        // before.
        self->m_cache.fill(c);
        self->enqueueIndices(self->m_queue.start(c));
    });
}

void ReadingController::toggle()
{
    switch (m_state) {
    case State::idle:
        play(m_current);
        break;
    case State::playing:
        m_output->pause();
        setState(State::paused);
        break;
    case State::paused:
        m_output->resume();
        setState(State::playing);
        break;
    }
}

void ReadingController::pause()
{
    if (m_state != State::playing)
        return;
    m_output->pause();
    setState(State::paused);
}

void ReadingController::resume()
{
    if (m_state != State::paused)
        return;
    m_output->resume();
    setState(State::playing);
}

void ReadingController::stop()
{
    // This also discards a pending flush completion, so a play() still waiting does not start
    // afterwards. The position is kept, and a later play() without an index continues from it.
    m_output->stop();
    m_queue.clear();
    if (m_state != State::idle) {
        setState(State::idle);
        if (onSentence)
            onSentence(std::nullopt);
    }
}

void ReadingController::skip(ReadAloudUnit unit, bool forward)
{
    if (m_plan.isEmpty())
        return;
    int target;
    if (forward) {
        const std::optional<int> next = m_plan.next(unit, m_current);
        if (!next)
            return;
        target = *next;
    } else {
        target = m_plan.previous(unit, m_current);
    }
    // A target inside the run the reader is already in is accepted, so skipping still works within
    // it.
    const std::optional<IndexRange> home = m_queue.run(m_current);
    for (;;) {
        const auto r = std::find_if(m_skipped.begin(), m_skipped.end(),
                                    [target](const IndexRange &run) { return run.contains(target); });
        if (r == m_skipped.end() || (home && *r == *home))
            break;
        if (forward) {
            // The search goes on from the run's far edge. For a run covering 5 to 7, upper is 8,
            // so a forward skip looks on from 7 and a backward one from 5. Each pass may land in
            // another run, hence the loop.
            const std::optional<int> next = m_plan.next(unit, r->upper - 1);
            if (!next)
                return;
            target = *next;
        } else {
            // Nothing lies before a run that starts at 0, so a backward skip leaves the position
            // alone.
            if (r->lower == 0)
                return;
            target = m_plan.previous(unit, r->lower);
        }
    }
    // When idle, only the position moves. A paused reading starts playing at the target.
    if (m_state == State::idle)
        m_current = target;
    else
        play(target);
}

void ReadingController::handle(const SpeechEvent &event)
{
    switch (event.kind) {
    case SpeechEvent::Kind::started:
        // The position follows what is actually being spoken, not what was queued, which runs
        // ahead of it.
        m_current = event.index;
        if (onSentence)
            onSentence(event.index);
        prefetchTargets(event.index);
        break;
    case SpeechEvent::Kind::finished: {
        const SkippingQueue::Finished finished = m_queue.finished(event.index);
        const int next = m_queue.stepOver(event.index);
        // The cache is filled from the next sentence to be read before enqueueIndices() asks it
        // for utterances. When nothing is left after the skipped runs, the following index is
        // used.
        m_cache.fill(next < m_plan.count() ? next : event.index + 1);
        enqueueIndices(finished.enqueue);
        if (finished.done) {
            // The end of the plan was reached, so the next play() begins from the start.
            m_current = 0;
            setState(State::idle);
            if (onSentence)
                onSentence(std::nullopt);
        }
        break;
    }
    case SpeechEvent::Kind::word:
        break;
    }
}

void ReadingController::enqueueIndices(const QList<int> &indices)
{
    if (indices.isEmpty())
        return;
    QList<PreparedUtterance> utterances;
    for (int i : indices)
        utterances.append(m_cache.prepared(i));
    m_output->enqueue(utterances);
}

void ReadingController::prefetchTargets(int from)
{
    // Asking first saves preparing utterances for an output that has no use for them.
    if (!m_output->prefetches() || m_plan.isEmpty())
        return;
    QList<int> targets;
    for (ReadAloudUnit unit : {ReadAloudUnit::paragraph, ReadAloudUnit::section}) {
        const std::optional<int> next = m_plan.next(unit, from);
        // The directly following sentence is left out because it is ordinary reading, not a jump.
        // From 10, a paragraph at 11 is dropped and a section at 20 kept; if both begin at 14, it
        // is listed once.
        if (next && *next > from + 1 && !targets.contains(*next))
            targets.append(*next);
    }
    if (targets.isEmpty())
        return;
    QList<PreparedUtterance> utterances;
    for (int i : targets)
        utterances.append(m_cache.prepared(i));
    m_output->prefetch(utterances);
}
