// The page side of a Read-mode session: load completion, the script bridge, following the place
// and the look sent to the page.

#include "BookSession.h"

#include "App/LaunchOptions.h"
#include "BookWeb.h"
#include "PictureServer.h"
#include "ReadEngine.h"

#include <Foundation/Clock.h>
#include <TavixCore/Citations.h>
#include <TavixCore/ReadPrefs.h>
#include <TavixCore/ReaderOptions.h>
#include <TavixCore/ReaderPalette.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QImage>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// `text` as a script's string literal. Qt writes no bare JSON string: write a one-element array
// and take off its brackets.
QString literal(const QString &text)
{
    // Quotes, backslashes and line breaks come out escaped, so the text can't end the literal
    // early: a"b becomes ["a\"b"] and then "a\"b".
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    if (array.size() >= 2 && array.startsWith(u'[') && array.endsWith(u']'))
        return array.mid(1, array.size() - 2);
    return u"''"_qs;
}

} // namespace

std::optional<int> BookSession::whole(const QJsonValue &value)
{
    // Strings and Booleans are refused, not converted: 3.0 gives 3, while "3", 3.5 and 3000000000
    // give none. The range is checked before the cast because casting a double outside int's range
    // is undefined.
    if (!value.isDouble())
        return std::nullopt;
    const double n = value.toDouble();
    if (!std::isfinite(n) || n != std::floor(n) || n < std::numeric_limits<int>::min()
        || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(n);
}

void BookSession::loaded(const QUrl &url)
{
    // Only the load of the final page makes the session ready. Once `m_finished` is set, a load
    // with another URL, such as a preview that completes late, matches neither branch and is
    // ignored.
    if (m_finished && m_finalLoad && url == *m_finalLoad) {
        // The status has to be ready before the calls below, since applyView(), show() and
        // follow() all test it.
        m_status = Status{Status::Kind::ready, {}};
        setReading(QString());
        emit statusChanged();
        m_pictures->parts.remove(PictureLink::Part::preview);
        // The anchor is taken out as it is read, so a later load of the final page does not jump
        // back to it.
        if (const std::optional<int> anchor = std::exchange(m_anchor, std::nullopt)) {
            // The page turns to the anchor once the pieces up to the anchor's are in.
            const QString id = u"id=\"s"_qs + QString::number(*anchor) + u'"';
            const auto holder = std::find_if(m_rest.cbegin(), m_rest.cend(), [&](const QString &piece) { return piece.contains(id); });
            // With the anchor in the third waiting piece, the index is 2 and three pieces are
            // added now. Zero means no waiting piece holds it. The closing quote in `id` keeps s12
            // from matching s120.
            for (qsizetype n = holder == m_rest.cend() ? 0 : holder - m_rest.cbegin() + 1; n > 0; --n)
                addPiece();
            m_web->run(u"document.getElementById('s"_qs + QString::number(*anchor)
                       + u"')?.scrollIntoView({ block: 'start' })"_qs);
        }
        // Every final load writes the report again while the option is set, from the whole book.
        if (const std::optional<QString> &report = LaunchOptions::shared().bookReport) {
            // Read before addRest() empties the list. Added pieces may bring pictures that the
            // page load did not wait for, so they get up to 100 tries, about 5 seconds; without
            // added pieces the wait is skipped.
            const bool added = !m_rest.isEmpty();
            addRest([this, report = *report, added] {
                whenPicturesIn(added ? 100 : 0, [this, report] { writeReport(report, [this] { afterShowing(); }); });
            });
        } else {
            // Without a report the reader comes first: the look and playback start at once and the
            // remaining pieces follow. With a report, afterShowing() waits until it has been
            // written.
            afterShowing();
            addRest({});
        }
        return;
    }
    if (!m_finished) {
        m_previewShown = true;
        m_previewIn = m_setup.clock->now() - m_opened;
        emit previewShownChanged();
        applyView();
    }
}

void BookSession::afterShowing()
{
    applyView();
    ReadEngine &engine = m_setup.engine();
    // The flag and the export option below are cleared as they are read, so a second final load,
    // or another window, does not start them again.
    if (std::exchange(engine.autoplay, false))
        engine.startAutoplay(*this);
    if (std::optional<QString> audio = std::exchange(LaunchOptions::shared().exportAudio, std::nullopt))
        exportForCheck(*audio);
    // The exchange comes first in the condition, so the request is used up even when the book has
    // no plan.
    if (std::exchange(playWhenShown, false) && plan) {
        engine.take(*this);
        engine.controller().play();
    }
}

bool BookSession::showing(const std::optional<QUrl> &load) const
{
    // A page going away answers what it was still asked with nothing.
    return m_web && m_finalLoad == load;
}

void BookSession::addPiece()
{
    // The piece leaves the list as it is sent, so none is sent twice and the book's order is kept.
    if (!m_rest.isEmpty())
        m_web->run(u"tavix.append("_qs + literal(m_rest.takeFirst()) + u')');
}

// Each round sends one piece and continues from the page's answer, so with three pieces the fourth
// call finds the list empty and runs `done`. If the session goes or another final load starts, the
// chain stops and `done` is not called.
void BookSession::addRest(std::function<void()> done)
{
    if (m_rest.isEmpty()) {
        if (done)
            done();
        return;
    }
    addPiece();
    // The next piece once the page has taken this one: between pieces it is free to scroll.
    const QPointer<BookSession> self(this);
    // The script's value is of no interest; its answer only shows that the page has got past the
    // append sent before it.
    m_web->evaluate(u"0"_qs, [self, load = m_finalLoad, done = std::move(done)](const QVariant &) mutable {
        if (self && self->showing(load))
            self->addRest(std::move(done));
    });
}

void BookSession::whenPicturesIn(int tries, std::function<void()> then)
{
    // When the tries run out `then` still runs, so a picture that never finishes delays the report
    // but does not block it.
    if (tries <= 0) {
        then();
        return;
    }
    const QPointer<BookSession> self(this);
    m_web->evaluate(u"Array.from(document.images).every((i) => i.complete) ? 1 : 0"_qs,
                    [self, load = m_finalLoad, tries, then = std::move(then)](const QVariant &answer) mutable {
                        if (!self || !self->showing(load))
                            return;
                        // Only a clear 0 means waiting. A failed script gives none, which counts
                        // as finished. The browser also reports a broken picture as complete.
                        if (whole(QJsonValue::fromVariant(answer)) != 0)
                            then();
                        else
                            self->m_setup.clock->after(0.05, self, [self, tries, then = std::move(then)]() mutable {
                                if (self)
                                    self->whenPicturesIn(tries - 1, std::move(then));
                            });
                    });
}

void BookSession::receive(const QJsonValue &message)
{
    if (!message.isObject())
        return;
    const QJsonObject body = message.toObject();
    // take() comes before play() so that the shared controller reads this session's book and not
    // the one another window had.
    if (const std::optional<int> n = whole(body.value(u"play")); n && plan) {
        ReadEngine &engine = m_setup.engine();
        engine.take(*this);
        engine.controller().play(*n);
    }
    // Following the place needs no plan, so it stands before the test that guards the keys.
    if (const std::optional<int> n = whole(body.value(u"place")))
        follow(*n);
    const QJsonValue value = body.value(u"key");
    if (!plan || !value.isString())
        return;
    const QString key = value.toString();
    ReadEngine &engine = m_setup.engine();
    if (key == u"toggle") {
        engine.toggle(*this);
    } else if (key == u"next" || key == u"previous") {
        engine.take(*this);
        engine.controller().skip(ReadAloudUnit::sentence, key == u"next");
    }
}

void BookSession::show(std::optional<int> n)
{
    // The mark is sent whatever the status; the position needs a plan, and the page and sentence
    // need a ready book.
    m_web->run(u"tavix.highlight("_qs + (n ? QString::number(*n) : u"null"_qs) + u')');
    // Only the sentence is cleared; the position and the PDF page keep their last values.
    if (!n) {
        setPdfSentence(std::nullopt);
        return;
    }
    if (plan) {
        const ReadAloudPlan::Progress progress = plan->progress(*n);
        const QString position = u"Sentence %1 of %2"_qs.arg(progress.sentence).arg(progress.of);
        if (position != m_position) {
            m_position = position;
            emit positionChanged();
        }
    }
    // `pages` and `m_chunks` run in parallel, one entry per sentence. Unequal lengths mean a
    // sentence can't be matched to its page, so nothing is published.
    if (m_status.kind != Status::Kind::ready || pages.size() != m_chunks.size() || *n < 0 || *n >= pages.size())
        return;
    setPdfPage(pages[*n]);
    // The fallback is the text in `m_chunks`, not in the plan, whose text may have lost its
    // citations.
    setPdfSentence(PageSentence{*n, pages[*n], m_printed.value(*n, m_chunks[*n].text)});
}

void BookSession::evaluate(const QString &script, std::function<void(std::optional<int>)> done)
{
    // The callback does not check whether the session still exists, so a `done` that uses the
    // session has to do that itself.
    m_web->evaluate(script, [done = std::move(done)](const QVariant &answer) { done(whole(QJsonValue::fromVariant(answer))); });
}

void BookSession::setPdfSentence(const std::optional<PageSentence> &sentence)
{
    if (m_pdfSentence == sentence)
        return;
    m_pdfSentence = sentence;
    emit pdfSentenceChanged();
}

void BookSession::snapshot(const QString &to)
{
    m_setup.clock->after(0.7, this, [this, to] {
        const QImage picture = m_web->snapshot();
        if (!picture.isNull())
            picture.save(to, "PNG");
    });
}

void BookSession::applyCitations()
{
    const bool skips = m_setup.prefs->skipsCitations();
    if (skips == m_skipsCitations)
        return;
    // Stored even without a plan, so the session's copy stays current while the book is still
    // being built.
    m_skipsCitations = skips;
    if (!plan)
        return;
    // Built from the untouched `m_chunks` each time, so switching the choice off brings the
    // citations back.
    plan = ReadAloudPlan(skips ? Citations::spoken(m_chunks) : m_chunks);
    ReadEngine &engine = m_setup.engine();
    // The controller is shared between sessions; it is updated only while it reads this one.
    if (engine.owner() == this)
        engine.controller().retext(*plan);
}

void BookSession::applySkips()
{
    const ReadPrefs &prefs = *m_setup.prefs;
    if (prefs.skipsReferences() == m_skipsReferences && prefs.readsFootnotes() == m_readsFootnotes
        && prefs.skipsTables() == m_skipsTables)
        return;
    m_skipsReferences = prefs.skipsReferences();
    m_readsFootnotes = prefs.readsFootnotes();
    m_skipsTables = prefs.skipsTables();
    if (!plan)
        return;
    // makeSkipped() reads the session's copies of the flags, so they have to be updated above
    // first.
    skipped = makeSkipped();
    ReadEngine &engine = m_setup.engine();
    if (engine.owner() == this)
        engine.controller().skipRuns(skipped);
}

void BookSession::follow(int sentence)
{
    // The number can come straight from a page message, so it is checked against the list before
    // use.
    if (m_status.kind == Status::Kind::ready && pages.size() == m_chunks.size() && sentence >= 0
        && sentence < pages.size())
        setPdfPage(pages[sentence]);
}

QString BookSession::viewScript(const ReadPrefs &prefs)
{
    const ReaderPalette palette(prefs.customPage(), prefs.customText());
    const QString sheet = literal(palette.css());
    const double size = prefs.textSize();
    // Drops the fraction, 18.7 giving "18". The bound keeps the cast within qint64, and a size
    // that is not finite or is too large becomes "0".
    const QString points =
        std::isfinite(size) && std::abs(size) < 1e15 ? QString::number(qint64(std::trunc(size))) : u"0"_qs;
    return u"tavix.palette("_qs + sheet + u", '"_qs + palette.tone() + u"'); tavix.theme('"_qs
        + rawValue(prefs.theme()) + u"'); tavix.set('size', '"_qs + points + u"px'); tavix.set('face', \""_qs
        + ::css(prefs.font()) + u"\"); "_qs + u"tavix.set('leading', '"_qs + ::css(prefs.leading())
        + u"'); tavix.set('measure', '"_qs + ::css(prefs.measure()) + u"'); "_qs + u"tavix.set('letter', '"_qs
        + letter(prefs.tracking()) + u"'); tavix.set('word', '"_qs + word(prefs.tracking()) + u"'); "_qs
        + u"tavix.focus("_qs + (prefs.dimsAround() ? u"true"_qs : u"false"_qs) + u");"_qs;
}

void BookSession::applyView()
{
    // loaded() sets the status or the preview flag before it calls this, so the first look is not
    // dropped. Later changes send the whole look again.
    if (m_status.kind != Status::Kind::ready && !m_previewShown)
        return;
    m_web->run(viewScript(*m_setup.prefs));
}
