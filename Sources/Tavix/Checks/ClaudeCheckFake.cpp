/*
 * Answers the assistant's requests from memory and counts the reads of its key. Both ways of
 * asking record the body and build the same answer from it: post returns it whole, while stream
 * cuts it into server-sent events. Those events pass from a producer coroutine, paced by the
 * check's clock, through a shared feed to a generator that the assistant reads. The recorded
 * bodies, the refusal switch and the read count are each used under a mutex. One transport and one
 * key store serve the whole process.
 */
#include "ClaudeCheckFake.h"

#include "CheckFrame.h"

#include <Foundation/Clock.h>
#include <TavixClaude/PageMarkers.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <coroutine>
#include <deque>

namespace ClaudeCheck {

namespace {

const QString model = QStringLiteral("claude-haiku-5-5");

QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Takes the fields by value because the type is added to them. With no fields, message_stop
// becomes the line "event: message_stop", the line "data: {"type":"message_stop"}" and the blank
// line that ends an event in this format.
QByteArray event(const QString &name, QJsonObject fields)
{
    fields.insert(QStringLiteral("type"), name);
    return "event: " + name.toUtf8() + "\ndata: " + compact(fields) + "\n\n";
}

QStringList words(const QString &line) { return line.split(u' ', Qt::SkipEmptyParts); }

// What lies between the producer of a streamed reply and its reader. The producer starts at
// once and stops at its next event once the reader has gone.
struct Feed {
    std::deque<QByteArray> ready;
    bool ended = false;
    bool readerGone = false;
    std::coroutine_handle<> reader;

    // Empties the handle before resuming, because the resumed reader may wait again at once and
    // store its next handle in the same field; clearing afterwards would lose that one.
    void wake()
    {
        if (const std::coroutine_handle<> waiting = std::exchange(reader, {}))
            waiting.resume();
    }
};

// A pause on the clock; a pause whose coroutine is destroyed meanwhile never resumes it.
struct Pause {
    Clock &clock;
    double seconds;
    TimerHandle timer;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        timer = clock.after(seconds, QCoreApplication::instance(), [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
    ~Pause() { timer.cancel(); }
};

struct Arrival {
    Feed &feed;
    // An ended feed counts as arrived. The producer's last wake may already have passed, and a
    // reader that suspended after it would never be resumed.
    bool await_ready() const noexcept { return !feed.ready.empty() || feed.ended; }
    void await_suspend(std::coroutine_handle<> waiting) { feed.reader = waiting; }
    void await_resume() const noexcept {}
};

// The feed and the events are taken by value, so the coroutine's frame keeps them after the caller
// has returned. The clock is only referred to and must outlive the reply.
QCoro::Task<> produce(std::shared_ptr<Feed> feed, QList<QByteArray> events, Clock &clock)
{
    for (const QByteArray &next : events) {
        co_await Pause{clock, 0.03, {}};
        // Tested after the pause, since the reader can leave while it lasts.
        if (feed->readerGone)
            break;
        feed->ready.push_back(next);
        feed->wake();
    }
    // Set before the last wake, so that the reader it resumes finds the feed ended instead of
    // waiting for more.
    feed->ended = true;
    feed->wake();
}

QCoro::AsyncGenerator<QByteArray> read(std::shared_ptr<Feed> feed)
{
    // Destroyed with the generator when the reader stops reading.
    const std::shared_ptr<void> gone(nullptr, [feed](void *) {
        // A shared pointer runs its deleter even when it holds null, so this happens however the
        // generator ends.
        feed->readerGone = true;
        // The frame behind this handle is going away; a later wake must not resume it.
        feed->reader = {};
    });
    while (true) {
        co_await Arrival{*feed};
        // Emptiness is the test, not the end mark: events still queued when the producer finishes
        // are delivered first.
        if (feed->ready.empty())
            co_return;
        QByteArray next = std::move(feed->ready.front());
        feed->ready.pop_front();
        co_yield next;
    }
}

} // namespace

FakeTransport::FakeTransport(Clock &clock) : m_clock(clock) {}

void FakeTransport::record(const QByteArray &body)
{
    std::lock_guard guard(m_lock);
    m_bodies.append(body);
}

// Returns a copy made under the lock, so a caller can walk it while further requests are recorded.
QList<QByteArray> FakeTransport::bodies() const
{
    std::lock_guard guard(m_lock);
    return m_bodies;
}

bool FakeTransport::refuse() const
{
    std::lock_guard guard(m_lock);
    return m_refuse;
}

void FakeTransport::setRefuse(bool refuse)
{
    std::lock_guard guard(m_lock);
    m_refuse = refuse;
}

// Reads only the first message, and only if its content is a plain string. With any other body the
// user text stays empty, and so does the quote, but the answer still has its three sentences.
QString FakeTransport::answer(const ClaudeHTTPRequest &request)
{
    QString user;
    const QJsonValue messages = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("messages"));
    if (messages.isArray() && !messages.toArray().isEmpty()) {
        const QJsonValue content = messages.toArray().first().toObject().value(QStringLiteral("content"));
        if (content.isString())
            user = content.toString();
    }
    QString page2;
    // Takes the text between the markers of pages 2 and 3. Without a page 3 marker, section gives
    // everything after the page 2 marker; without a page 2 marker there is one piece and no page
    // text.
    if (const QStringList pieces = user.split(PageMarkers::open(2)); pieces.size() >= 2)
        page2 = pieces[1].section(PageMarkers::open(3), 0, 0);
    QString quote;
    for (const QString &line : page2.split(u'\n', Qt::SkipEmptyParts))
        if (words(line).size() > 5) {
            // Runs of spaces become one space: "a  b c d e f g" is quoted as "a b c d e f". Only
            // the first line that is long enough is used.
            quote = words(line).mid(0, 6).join(u' ');
            break;
        }
    const auto sentence = [](const QString &text, int page, const QString &quote) {
        return QJsonObject{{QStringLiteral("label"), QString()},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("page"), page},
                           {QStringLiteral("quote"), quote}};
    };
    // The order matters to the script, which expects these to be checked as verified,
    // quoteNotFound and uncited. Page 0 stands for no page.
    const QJsonArray sentences{sentence(QStringLiteral("A claim with a real quote."), 2, quote),
                               sentence(QStringLiteral("A claim with a made-up quote."), 1,
                                        QStringLiteral("zebras audit the quarterly ledgers of the moon")),
                               sentence(QStringLiteral("A claim with no page."), 0, QString())};
    return QString::fromUtf8(compact(QJsonObject{{QStringLiteral("sentences"), sentences}}));
}

QList<QByteArray> FakeTransport::events(const QString &answer, bool refuse)
{
    const QList<uint> scalars = answer.toUcs4();
    QList<QByteArray> all;
    all << event(QStringLiteral("message_start"),
                 {{QStringLiteral("message"),
                   QJsonObject{{QStringLiteral("model"), model},
                               {QStringLiteral("content"), QJsonArray()},
                               {QStringLiteral("usage"),
                                QJsonObject{{QStringLiteral("input_tokens"), 2000}, {QStringLiteral("output_tokens"), 1}}}}}});
    all << event(QStringLiteral("content_block_start"),
                 {{QStringLiteral("index"), 0},
                  {QStringLiteral("content_block"), QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QString()}}}});
    // Cutting by scalars rather than UTF-16 units keeps a surrogate pair in one piece. An answer
    // of 30 scalars gives pieces of 12, 12 and 6.
    for (qsizetype at = 0; at < scalars.size(); at += 12) {
        const QList<uint> piece = scalars.mid(at, 12);
        const QString text = QString::fromUcs4(reinterpret_cast<const char32_t *>(piece.constData()), piece.size());
        all << event(QStringLiteral("content_block_delta"),
                     {{QStringLiteral("index"), 0},
                      {QStringLiteral("delta"), QJsonObject{{QStringLiteral("type"), QStringLiteral("text_delta")}, {QStringLiteral("text"), text}}}});
    }
    // The stop reason follows all the text, so a refused reply still delivers its sentences before
    // the reader learns of the refusal.
    all << event(QStringLiteral("message_delta"),
                 {{QStringLiteral("delta"), QJsonObject{{QStringLiteral("stop_reason"), refuse ? QStringLiteral("refusal") : QStringLiteral("end_turn")}}},
                  {QStringLiteral("usage"), QJsonObject{{QStringLiteral("output_tokens"), 100}}}});
    all << event(QStringLiteral("message_stop"), {});
    return all;
}

// The refusal switch has no effect here: a whole reply ends with "end_turn" whatever its setting.
QCoro::Task<ClaudeTransport::Reply> FakeTransport::post(ClaudeHTTPRequest request, std::shared_ptr<ClaudeCancellation>)
{
    record(request.body);
    const QJsonObject reply{
        {QStringLiteral("stop_reason"), QStringLiteral("end_turn")},
        {QStringLiteral("model"), model},
        {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), answer(request)}}}},
        {QStringLiteral("usage"), QJsonObject{{QStringLiteral("input_tokens"), 2000}, {QStringLiteral("output_tokens"), 100}}},
    };
    co_return Reply{200, compact(reply)};
}

QCoro::Task<ClaudeStreamReply> FakeTransport::stream(ClaudeHTTPRequest request, std::shared_ptr<ClaudeCancellation>)
{
    record(request.body);
    auto feed = std::make_shared<Feed>();
    // The switch is read now, so changing it later leaves this reply as it is. The producer runs
    // on by itself, sharing the feed with the generator returned below.
    produce(feed, events(answer(request), refuse()), m_clock);
    co_return ClaudeStreamReply{read(feed)};
}

std::optional<QString> MemoryKeys::readKey()
{
    std::lock_guard guard(m_lock);
    ++m_count;
    return dummyKey;
}

void MemoryKeys::writeKey(const std::optional<QString> &) {}

int MemoryKeys::count() const
{
    std::lock_guard guard(m_lock);
    return m_count;
}

std::shared_ptr<FakeTransport> transport()
{
    static const std::shared_ptr<FakeTransport> made = std::make_shared<FakeTransport>(CheckFrame::clock());
    return made;
}

std::shared_ptr<MemoryKeys> keys()
{
    static const std::shared_ptr<MemoryKeys> made = std::make_shared<MemoryKeys>();
    return made;
}

} // namespace ClaudeCheck
