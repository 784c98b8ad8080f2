#include "Assistant/ClaudePanelModel.h"

#include "Annotate/AnnotatingPDFView.h"
#include "Assistant/PageTexts.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include <TavixAnnotate/CommentList.h>
#include <TavixClaude/ClaudeError.h>
#include <TavixClaude/CostEstimate.h>
#include <TavixPDF/PDFExtractor.h>

#include <App/DocumentController.h>
#include <Foundation/Text.h>

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Need = SmartTask::Need;

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The same file however the path spells the current and the parent folder.
QString standardised(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString unreadable(const QString &what)
{
    return what + u" is protected by a password, so Lorewick cannot "_s + u"read its text."_s;
}

} // namespace

QString ClaudePanelModel::Pending::what() const
{
    QString sentence = QString::number(request.pages.size()) + u" pages"_s;
    if (source)
        sentence += u" of "_s + fileName(*source);
    sentence += u" as text"_s + request.adds;
    if (earlier)
        sentence += u", and "_s + QString::number(earlierPages) + u" pages of "_s + fileName(*earlier)
                    + u" as the earlier version"_s;
    return sentence + u". The real cost shows with the answer."_s;
}

ClaudePanelModel::ClaudePanelModel(DocumentModel *document, ClaudeSettings *settings, Clock &clock)
    : m_document(document), m_settings(settings ? settings : &ClaudeSettings::shared()), m_clock(clock),
      m_host(m_settings->host())
{
    const ClaudeServices &services = m_settings->services();
    m_line = std::make_shared<Line>(Line{services, ClaudeClient(*services.transport, *services.keys, m_host, Clock::real())});
    m_watched = {m_settings->switches(), m_settings->hasKey()};
    connect(m_settings, &ClaudeSettings::changed, this, &ClaudePanelModel::settingsChanged);
}

// A send still under way holds the model weakly and drops its result.
ClaudePanelModel::~ClaudePanelModel() = default;

bool ClaudePanelModel::ready() const
{
    const ClaudeSwitches s = m_settings->switches();
    return s.enabled && s.consented && m_settings->hasKey();
}

void ClaudePanelModel::settingsChanged()
{
    const std::pair<ClaudeSwitches, bool> now{m_settings->switches(), m_settings->hasKey()};
    if (now != m_watched) {
        m_watched = now;
        if (!ready())
            cancel();
    }
    emit changed();
}

void ClaudePanelModel::setAskingConsent(bool asking)
{
    m_askingConsent = asking;
    emit changed();
}

void ClaudePanelModel::setKeyDraft(const QString &draft)
{
    m_keyDraft = draft;
    emit changed();
}

void ClaudePanelModel::setRange(const QString &range)
{
    m_range = range;
    emit changed();
}

void ClaudePanelModel::setChoice(std::optional<ClaudeModel> choice)
{
    m_choice = choice;
    emit changed();
}

void ClaudePanelModel::setQuestion(const QString &question)
{
    m_question = question;
    emit changed();
}

void ClaudePanelModel::setSource(const std::optional<QString> &source)
{
    m_source = source;
    emit changed();
}

void ClaudePanelModel::setEarlier(const std::optional<QString> &earlier)
{
    m_earlier = earlier;
    emit changed();
}

void ClaudePanelModel::setNotice(const std::optional<QString> &notice)
{
    m_notice = notice;
    emit changed();
}

void ClaudePanelModel::turnOn()
{
    if (m_settings->switches().consented)
        m_settings->set({true, true});
    else
        setAskingConsent(true);
}

void ClaudePanelModel::agree()
{
    m_askingConsent = false;
    m_settings->set({true, true});
    emit changed();
}

void ClaudePanelModel::turnOff()
{
    cancel();
    m_settings->set({false, m_settings->switches().consented});
}

void ClaudePanelModel::saveKey()
{
    const QString key = m_keyDraft.trimmed();
    const ClaudeSwitches s = m_settings->switches();
    if (!s.enabled || !s.consented || key.isEmpty())
        return;
    try {
        m_settings->services().keys->writeKey(key);
    } catch (const ClaudeError &) {
        setNotice(u"The key could not be saved to the keyring."_s);
        return;
    }
    m_keyDraft.clear();
    m_notice.reset();
    m_settings->refreshKey();
    emit changed();
}

void ClaudePanelModel::removeKey()
{
    cancel();
    try {
        m_settings->services().keys->writeKey(std::nullopt);
    } catch (const ClaudeError &) {
        // The key state shown is whatever the store holds now.
    }
    m_settings->refreshKey();
}

std::optional<QString> ClaudePanelModel::choosePDF(const QString &message)
{
    if (chooser)
        return chooser(message);
    QFileDialog dialog(nullptr, message);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(u"PDF (*.pdf)"_s);
    dialog.setLabelText(QFileDialog::Accept, u"Choose"_s);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void ClaudePanelModel::chooseSource()
{
    if (const std::optional<QString> chosen = choosePDF(u"Choose the paper this claim cites"_s)) {
        m_source = chosen;
        setNotice(std::nullopt);
    }
}

void ClaudePanelModel::chooseEarlier()
{
    if (const std::optional<QString> chosen = choosePDF(u"Choose the earlier version of this paper"_s)) {
        m_earlier = chosen;
        setNotice(std::nullopt);
    }
}

QCoro::Task<QList<PageText>> ClaudePanelModel::text(std::optional<QString> path)
{
    if (!path)
        co_return QList<PageText>();
    const QFileInfo info(*path);
    const std::optional<QDateTime> modified = info.exists() ? std::optional(info.lastModified()) : std::nullopt;
    // A copy: QCoro moves from an lvalue given to co_return.
    if (m_pages && m_pages->path == *path && m_pages->modified == modified)
        co_return QList<PageText>(m_pages->texts);
    QPointer<ClaudePanelModel> self(this);
    ++m_reads;
    QList<PageText> texts = co_await QtConcurrent::run(&PageTexts::read, *path);
    if (self)
        m_pages = PagesCache{*path, modified, texts};
    co_return texts;
}

QCoro::Task<> ClaudePanelModel::prepare(std::optional<SmartTask> task)
{
    QPointer<ClaudePanelModel> self(this);
    setNotice(std::nullopt);
    if (!ready() || m_busy || !m_document)
        co_return;
    const QString question = m_question.trimmed();
    if (!task && question.isEmpty())
        co_return;
    const Need need = task ? task->need : Need::nothing;
    const bool claim = need == Need::claimInSource;
    const qint64 count = m_document->pdf.pageCount();

    std::optional<QList<qint64>> wanted; // none: every page
    if (!claim) {
        wanted = PageMarkers::parse(m_range, count);
        if (!wanted) {
            setNotice(u"Pages should look like 1-5, 8 (this PDF has %1)."_s.arg(count));
            co_return;
        }
    }

    std::optional<QString> selection;
    QList<Highlight> highlights;
    if (need == Need::selection || claim) {
        PdfView *view = m_document->pdfView();
        const QString selected = view ? view->text(view->currentSelection()) : QString();
        if (selected.trimmed().isEmpty()) {
            setNotice(claim ? u"Select the claim on the page first."_s : u"Select the passage on the page first."_s);
            co_return;
        }
        selection = selected;
        if (claim && !m_source) {
            setNotice(u"Choose the cited paper first (Tasks > Choose Cited Paper…)."_s);
            co_return;
        }
    }
    if (need == Need::highlights) {
        for (const CommentSection &section : CommentList::sections(m_document->editor(), QString()))
            for (const CommentRow &row : section.rows)
                if (row.depth == 0 && row.quote && !row.quote->isEmpty())
                    highlights.append({row.pageIndex + 1, *row.quote, row.text});
        if (highlights.isEmpty()) {
            setNotice(u"Highlight some passages first."_s);
            co_return;
        }
    }
    const std::optional<QString> earlier = need == Need::earlierVersion ? m_earlier : std::nullopt;
    if (need == Need::earlierVersion) {
        if (!earlier) {
            setNotice(u"Choose the earlier version first (Tasks > Choose Earlier Version…)."_s);
            co_return;
        }
        if (standardised(*earlier) == standardised(m_document->url)) {
            setNotice(u"The earlier version is this same file. Choose the other version."_s);
            co_return;
        }
    }

    const qint64 started = m_generation;
    const std::optional<QString> source = claim ? m_source : std::nullopt;
    const QString file = claim ? *m_source : textSource.value_or(m_document->url);
    if (PDFExtractor::isLocked(file)) {
        setNotice(unreadable(claim ? u"The cited paper"_s : u"This PDF"_s));
        co_return;
    }
    const QList<PageText> read = co_await text(file);
    if (!self || !ready() || m_generation != started)
        co_return;

    QList<PageText> earlierPages;
    if (earlier) {
        if (PDFExtractor::isLocked(*earlier)) {
            setNotice(u"The earlier version is protected by a password, so Lorewick cannot read its text."_s);
            co_return;
        }
        for (const PageText &page : co_await text(earlier))
            if (!PageMarkers::isBlank(page.text))
                earlierPages.append(page);
    }
    if (!self || !ready() || m_generation != started)
        co_return;
    if (earlier && earlierPages.isEmpty()) {
        setNotice(u"The earlier version has no text. Open it, use File > Recognize Text, save, and ask again."_s);
        co_return;
    }

    QList<PageText> pages;
    for (const PageText &page : read)
        if ((!wanted || wanted->contains(page.number)) && !PageMarkers::isBlank(page.text))
            pages.append(page);
    const ClaudeModel model = m_choice ? *m_choice : task ? task->model : ClaudeModel::haiku;
    ClaudeRequest request(model, task ? QString() : question, pages, task, selection, highlights, earlierPages,
                          ClaudeRequest::defaultMaxTokens);
    if (request.pages.isEmpty()) {
        setNotice(claim ? u"The cited paper has no text. Open it, use File > Recognize Text, save, and ask again."_s
                        : u"These pages have no text. Use File > Recognize Text, save, and ask again."_s);
        co_return;
    }
    m_pending = Pending{task ? task->title : question, std::move(request), source, earlier, earlierPages.size()};
    emit changed();
}

void ClaudePanelModel::confirm()
{
    if (!ready() || m_busy || !m_pending)
        return;
    Pending pending = *std::exchange(m_pending, std::nullopt);
    m_busy = true;
    const QString question = m_question.trimmed();
    if (pending.request.user.endsWith(question))
        m_question.clear();
    const ClaudeSwitches switches = m_settings->switches();
    const bool streaming = m_settings->streaming();
    m_arriving.clear();
    m_askedSource = pending.source;
    if (streaming)
        m_underWay = UnderWay{pending.title, pending.source, pending.request, {}};
    else
        m_underWay.reset();
    m_job = std::make_shared<ClaudeCancellation>();
    emit changed();
    emit arrivingChanged();
    send(this, m_line, std::move(pending), switches, streaming, m_generation, m_job);
}

QCoro::Task<> ClaudePanelModel::send(QPointer<ClaudePanelModel> self, std::shared_ptr<Line> line, Pending pending,
                                     ClaudeSwitches switches, bool streaming, qint64 generation,
                                     std::shared_ptr<ClaudeCancellation> cancellation)
{
    const auto current = [&] { return self && self->m_generation == generation; };
    Turn turn{QUuid::createUuid(), pending.title, pending.source, {}, {}, {}};
    try {
        if (streaming) {
            turn.answer = co_await line->client.stream(
                pending.request, switches,
                [&](const ClaudeStreamProgress &progress) {
                    if (current() && self->m_underWay) {
                        self->m_underWay->progress = progress;
                        emit self->changed();
                    }
                },
                [&](const CitedSentence &sentence) {
                    if (current()) {
                        self->m_arriving.append(sentence);
                        emit self->arrivingChanged();
                    }
                },
                cancellation);
        } else {
            turn.answer = co_await line->client.send(pending.request, switches, cancellation);
        }
    } catch (const ClaudeError &error) {
        turn.error = error.message();
    } catch (const ClaudeCancelled &) {
    } catch (const std::exception &error) {
        if (!cancellation->isCancelled())
            turn.error = QString::fromLocal8Bit(error.what());
    }
    if (!current())
        co_return;
    ClaudePanelModel &model = *self;
    model.m_busy = false;
    model.m_arriving.clear();
    model.m_underWay.reset();
    if (turn.answer || turn.error) {
        model.m_turns.append(turn);
        emit model.turnsChanged();
    }
    emit model.arrivingChanged();
    emit model.changed();
    // A copy: the hook may replace itself.
    if (const std::function<void()> hook = self ? self->afterAnswer : nullptr)
        hook();
}

void ClaudePanelModel::cancel()
{
    const bool noted = m_busy && m_underWay;
    if (noted)
        m_turns.append({QUuid::createUuid(), m_underWay->title, m_underWay->source, {}, {}, cancelNote(*m_underWay)});
    m_underWay.reset();
    ++m_generation;
    if (std::shared_ptr<ClaudeCancellation> job = std::exchange(m_job, {}))
        job->cancel();
    m_pending.reset();
    m_busy = false;
    m_arriving.clear();
    if (noted)
        emit turnsChanged();
    emit arrivingChanged();
    emit changed();
}

QString ClaudePanelModel::cancelNote(const UnderWay &underWay)
{
    const qint64 input = underWay.progress.inputTokens.value_or(underWay.request.estimate().inputTokens);
    const qint64 output = std::max(underWay.progress.outputTokens,
                                   qint64(std::ceil(double(underWay.progress.deltaBytes) / CostEstimate::bytesPerToken)));
    const double cost = underWay.request.model.cost(input, output);
    const QLocale grouping(QLocale::English, QLocale::UnitedStates);
    return u"Cancelled. Estimated cost so far: about "_s + CostEstimate::dollars(cost) + u" "_s + u"("_s
           + grouping.toString(input) + u" tokens in, about "_s + grouping.toString(output) + u" out)."_s;
}

QStringList ClaudePanelModel::searchTerms(const QString &quote)
{
    const QStringList words = quote.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    return {words.mid(0, 5).join(u' ')};
}

void ClaudePanelModel::open(const CitedSentence &sentence, const std::optional<QString> &source)
{
    if (!sentence.page)
        return;
    const QStringList terms = searchTerms(sentence.quote);
    const int page = int(*sentence.page - 1);
    if (!source) {
        if (m_document)
            m_document->reveal(page, terms);
        return;
    }
    QPointer<ClaudePanelModel> self(this);
    Clock *clock = &m_clock;
    const QString path = *source;
    DocumentController::shared()->openDocument(path, true, [=](Document *document, const std::optional<DocumentFailure> &) {
        auto *tavix = qobject_cast<TavixDocument *>(document);
        if (tavix && tavix->model) {
            QPointer<DocumentModel> shown = tavix->model.get();
            clock->after(0.3, shown, [=] {
                shown->reveal(page, terms);
                if (const std::function<void(DocumentModel *)> hook = self ? self->opened : nullptr)
                    hook(shown);
            });
            return;
        }
        if (self)
            self->setNotice(u"Could not open "_s + fileName(path) + u". Choose the cited paper again if it moved."_s);
    });
}
