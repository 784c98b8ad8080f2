#include "Annotate/AnnotatingPDFView.h"
#include "Assistant/ClaudePanel.h"
#include "Assistant/SentenceView.h"
#include "Assistant/TurnView.h"
#include "Assistant/WrappedText.h"
#include "AssistantTestSupport.h"
#include "Document/DocumentModel.h"

#include "LoopbackServer.h"
#include "../../PdfView/ViewTestSupport.h"

#include <TavixClaude/CostEstimate.h>
#include <TavixClaude/URLSessionTransport.h>

#include <Foundation/Defaults.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using Kind = CitedSentence::Check::Kind;
using Section = ClaudePanel::Section;

const QString article = QStringLiteral(LW_FIXTURES "/article.pdf");

QPushButton *button(QWidget *in, const QString &text)
{
    for (QPushButton *b : in->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisibleTo(in))
            return b;
    return nullptr;
}

struct Window {
    // Settings of its own over a private defaults file, or another window's.
    explicit Window(std::shared_ptr<ClaudeStreamingTransport> transport = std::make_shared<ScriptedTransport>(),
                    ClaudeSettings *shared = nullptr)
        : own(shared ? nullptr : std::make_unique<ClaudeSettings>(ClaudeServices{transport, keys, true}, &defaults)),
          settings(shared ? shared : own.get())
    {
        panel.resize(320, 700);
        panel.show();
    }
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(u"defaults.json"_s)};
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    std::unique_ptr<ClaudeSettings> own;
    ClaudeSettings *settings;
    DocumentModel document{PdfDocument::open(article), article, defaults};
    ClaudePanelModel model{&document, settings};
    ClaudePanel panel{model};

    void ready(bool streaming = false)
    {
        keys->key = u"sk-test"_s;
        settings->set({true, true});
        settings->setStreaming(streaming);
    }
    void ask(const QString &question)
    {
        panel.questionField()->setFocus();
        QTest::keyClicks(panel.questionField(), question);
        QTest::keyClick(panel.questionField(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return model.pending().has_value(); }))
            << model.question().toStdString() << "|" << model.notice().value_or(u"-"_s).toStdString() << "|"
            << model.busy() << panel.questionField()->text().toStdString() << panel.questionField()->isEnabled();
        QPushButton *send = button(panel.confirmation(), u"Send"_s);
        ASSERT_NE(send, nullptr);
        send->click();
    }
};

TEST(ClaudePanel, SectionsFollowTheSwitchesConsentAndKey)
{
    Window w;
    EXPECT_EQ(w.panel.section(), Section::off);
    EXPECT_FALSE(w.panel.onOff()->isChecked());
    EXPECT_TRUE(w.panel.findChild<QLabel *>() != nullptr);
    w.panel.onOff()->click();
    EXPECT_EQ(w.panel.section(), Section::consent);
    EXPECT_FALSE(w.panel.onOff()->isChecked());
    button(&w.panel, u"Not Now"_s)->click();
    EXPECT_EQ(w.panel.section(), Section::off);
    w.panel.onOff()->click();
    button(&w.panel, u"Turn On"_s)->click();
    EXPECT_EQ(w.panel.section(), Section::key);
    EXPECT_TRUE(w.panel.onOff()->isChecked());
    EXPECT_EQ(w.panel.keyField()->placeholderText(), u"sk-ant-…"_s);
    EXPECT_EQ(w.panel.keyField()->echoMode(), QLineEdit::Password);
    // Save Key trims spaces and tabs only.
    const struct {
        QString typed;
        bool enabled;
    } drafts[] = {{u""_s, false}, {u"  \t "_s, false}, {u" a "_s, true}, {u"\n"_s, true}};
    for (const auto &d : drafts) {
        w.panel.keyField()->setText(d.typed);
        emit w.panel.keyField()->textEdited(d.typed);
        EXPECT_EQ(w.panel.saveKeyButton()->isEnabled(), d.enabled) << d.typed.toStdString();
    }
    w.panel.keyField()->clear();
    QTest::keyClicks(w.panel.keyField(), u" sk-typed "_s);
    QTest::keyClick(w.panel.keyField(), Qt::Key_Return);
    EXPECT_EQ(w.keys->key, u"sk-typed"_s);
    EXPECT_EQ(w.panel.section(), Section::working);
    EXPECT_TRUE(w.panel.keyField()->text().isEmpty());
    // Off and on again: consent is on record, the key is found.
    w.panel.onOff()->click();
    EXPECT_EQ(w.panel.section(), Section::off);
    w.panel.onOff()->click();
    EXPECT_EQ(w.panel.section(), Section::working);
    // Remove API Key… acts at once.
    QMenu *menu = w.panel.tasksButton()->menu();
    for (QAction *action : menu->actions())
        if (action->text() == u"Remove API Key…"_s)
            action->trigger();
    EXPECT_EQ(w.panel.section(), Section::key);
    EXPECT_FALSE(w.keys->key);
}

TEST(ClaudePanel, OnWithoutConsentFromTheDefaults)
{
    Window w;
    w.keys->key.reset();
    w.settings->set({true, false});
    EXPECT_EQ(w.panel.section(), Section::key);
    w.model.setKeyDraft(u"sk-x"_s);
    w.model.saveKey();
    EXPECT_FALSE(w.keys->key);
    EXPECT_EQ(w.panel.section(), Section::key);
}

TEST(ClaudePanel, WidthsAndTheConsentHost)
{
    Window w;
    EXPECT_EQ(w.panel.minimumWidth(), 260);
    EXPECT_EQ(w.panel.maximumWidth(), 440);
    EXPECT_EQ(w.panel.sizeHint().width(), 320);
    // The host the client of this model posts to, read when the model is made.
    w.defaults.set(u"claude.host"_s, u"https://api.example.test:8443"_s);
    ClaudePanelModel model(&w.document, w.settings);
    ClaudePanel panel(model);
    model.turnOn();
    bool named = false;
    for (QLabel *label : panel.findChildren<QLabel *>())
        named |= label->text().startsWith(u"To whom: Anthropic, at api.example.test, straight from this computer"_s);
    EXPECT_TRUE(named);
}

TEST(ClaudePanel, BusyRowHintAndScrolling)
{
    for (const bool streaming : {false, true}) {
        auto transport = std::make_shared<ScriptedTransport>();
        Window w(transport);
        w.ready(streaming);
        EXPECT_TRUE(w.panel.hint()->isVisibleTo(&w.panel));
        const QList<QByteArray> stream = loopbackStream({sentenceJson(u"One."_s, 1), sentenceJson(u"Two."_s, 2)});
        transport->scripts = {{200, wholeAnswer({sentenceJson(u"One."_s, 1)}), stream, streaming ? 3 : 0}};
        w.ask(u"Q"_s);
        EXPECT_FALSE(w.panel.hint()->isVisibleTo(&w.panel));
        EXPECT_FALSE(w.panel.askArea()->isEnabled());
        EXPECT_TRUE(w.panel.busyCancel()->isEnabled());
        EXPECT_EQ(w.panel.busyLabel()->text(), streaming ? u"More is arriving"_s : u"Waiting for the answer"_s);
        EXPECT_EQ(w.panel.arrivingViews().size(), streaming ? 1 : 0);
        transport->hold.release();
        ASSERT_EQ(w.panel.turnViews().size(), 1);
        EXPECT_TRUE(w.panel.arrivingViews().isEmpty());
        EXPECT_FALSE(w.panel.hint()->isVisibleTo(&w.panel));
        EXPECT_TRUE(w.panel.askArea()->isEnabled());
    }
    {
        // The busy row's Cancel works while the ask area is disabled; a streamed answer leaves
        // its note, and each new turn's top comes to the top of the list.
        auto transport = std::make_shared<ScriptedTransport>();
        Window w(transport);
        w.ready(true);
        for (int i = 0; i < 6; ++i)
            transport->scripts.push_back({200, {}, loopbackStream({sentenceJson(u"A sentence long enough to wrap in the panel, a few times over."_s, 1)}), -1});
        transport->scripts.push_back({200, {}, loopbackStream({sentenceJson(u"One."_s, 1), sentenceJson(u"Two."_s, 1)}), 3});
        for (int i = 0; i < 6; ++i)
            w.ask(u"Question %1"_s.arg(i));
        ASSERT_EQ(w.panel.turnViews().size(), 6);
        QScrollBar *bar = w.panel.answers()->verticalScrollBar();
        // As far as the list goes: the top of the newest turn, or the end.
        const auto newestTop = [&] { return std::min(w.panel.turnViews().last()->y() - 12, bar->maximum()); };
        const int atTurn = bar->value();
        EXPECT_GT(atTurn, 0);
        EXPECT_EQ(atTurn, newestTop());
        // Arriving sentences do not scroll.
        w.ask(u"Question 6"_s);
        EXPECT_EQ(w.panel.arrivingViews().size(), 1);
        EXPECT_EQ(bar->value(), atTurn);
        w.panel.busyCancel()->click();
        ASSERT_EQ(w.panel.turnViews().size(), 7);
        EXPECT_EQ(bar->value(), newestTop());
        EXPECT_TRUE(w.model.turns().last().note);
    }
}

TEST(ClaudePanel, TheConfirmationReplacesTheAskRows)
{
    Window w;
    w.ready();
    w.model.setChoice(ClaudeModel::sonnet);
    w.panel.questionField()->setFocus();
    QTest::keyClicks(w.panel.questionField(), u"What is this?"_s);
    QTest::keyClick(w.panel.questionField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return w.model.pending().has_value(); }));
    const auto &pending = *w.model.pending();
    EXPECT_FALSE(w.panel.questionField()->isVisibleTo(&w.panel));
    EXPECT_TRUE(w.panel.confirmation()->isVisibleTo(&w.panel));
    QStringList shown;
    for (QLabel *label : w.panel.confirmation()->findChildren<QLabel *>())
        if (label->isVisibleTo(&w.panel))
            shown.append(label->text());
    EXPECT_EQ(shown, (QStringList{u"Estimate: "_s + pending.request.estimate().line(), pending.what()}));
    EXPECT_TRUE(shown.front().endsWith(u"with Sonnet 5.5"_s)) << shown.front().toStdString();
    button(w.panel.confirmation(), u"Cancel"_s)->click();
    EXPECT_FALSE(w.model.pending());
    EXPECT_TRUE(w.panel.questionField()->isVisibleTo(&w.panel));
    EXPECT_EQ(w.panel.questionField()->text(), u"What is this?"_s);
}

TEST(ClaudePanel, StreamingFollowsTheSharedSettingsInEveryWindow)
{
    Window first;
    Window second(std::make_shared<ScriptedTransport>(), first.settings);
    first.ready();
    first.panel.streamingItem()->trigger();
    EXPECT_TRUE(first.settings->streaming());
    EXPECT_TRUE(second.panel.streamingItem()->isChecked());
    EXPECT_EQ(first.defaults.boolean(u"claude.stream"_s), true);
}

TEST(ClaudePanel, CitedFileRowsAndNotices)
{
    Window w;
    w.ready();
    w.model.setSource(u"/papers/a-very-long-file-name-of-a-cited-paper-that-does-not-fit-in-the-panel-at-all.pdf"_s);
    ASSERT_TRUE(w.panel.findChild<QPushButton *>());
    QPushButton *clear = button(w.panel.askArea(), u"Clear"_s);
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_FALSE(w.model.source());
    EXPECT_EQ(button(w.panel.askArea(), u"Clear"_s), nullptr);
    w.model.setRange(u"<b>9</b>"_s);
    w.model.setQuestion(u"Q"_s);
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await w.model.prepare(std::nullopt);
        done = true;
    };
    auto running = run();
    ASSERT_TRUE(waitFor([&] { return done; }));
    bool shown = false;
    for (QLabel *label : w.panel.askArea()->findChildren<QLabel *>())
        if (label->text() == u"Pages should look like 1-5, 8 (this PDF has 3)."_s) {
            shown = label->isVisibleTo(&w.panel);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    EXPECT_TRUE(shown);
}

CitedSentence cited(Kind kind, std::optional<qint64> page, QString quote = u"the quote"_s, QString label = {}, qint64 from = 0)
{
    CitedSentence s;
    s.text = u"A sentence."_s;
    s.label = label;
    s.page = page;
    s.quote = quote;
    s.check = {kind, from};
    return s;
}

TEST(SentenceView, StatusRemarksLinksAndQuotes)
{
    const struct {
        CitedSentence sentence;
        std::optional<QString> status;
        bool struck;
    } cases[] = {
        {cited(Kind::verified, 12), {}, false},
        {cited(Kind::moved, 4, u"q"_s, {}, 3), u"quote found here, not on p. 3"_s, false},
        {cited(Kind::quoteNotFound, 12345), u"quote not found on this page"_s, true},
        {cited(Kind::quoteTooShort, 2, u""_s), u"quote too short to check"_s, false},
        {cited(Kind::uncited, std::nullopt), u"no page given"_s, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SentenceView::status(c.sentence), c.status);
        std::optional<CitedSentence> opened;
        SentenceView view(c.sentence, [&](const CitedSentence &s) { opened = s; });
        EXPECT_EQ(view.remark() != nullptr, c.status.has_value());
        if (view.remark()) {
            EXPECT_EQ(view.remark()->text(), *c.status);
        }
        EXPECT_EQ(view.link() != nullptr, c.sentence.page.has_value());
        if (view.link()) {
            const QString page = QString::number(*c.sentence.page);
            EXPECT_EQ(view.link()->text(), u"p. "_s + page);
            EXPECT_EQ(view.link()->toolTip(), u"Open page "_s + page);
            EXPECT_EQ(view.link()->accessibleName(), u"Open page "_s + page);
            view.link()->click();
            EXPECT_EQ(opened, c.sentence);
        }
        EXPECT_EQ(view.quote() != nullptr, !c.sentence.quote.isEmpty());
        if (view.quote()) {
            EXPECT_EQ(view.quote()->toPlainText(), u"\u201C"_s + c.sentence.quote + u"\u201D"_s);
            QTextCursor cursor(view.quote()->document());
            cursor.movePosition(QTextCursor::NextCharacter);
            EXPECT_EQ(cursor.charFormat().fontStrikeOut(), c.struck);
        }
    }
    // A label comes first, bold, then a colon; without one, the text alone.
    SentenceView labelled(cited(Kind::verified, 1, u""_s, u"Verdict"_s), {});
    EXPECT_EQ(labelled.line()->toPlainText(), u"Verdict: A sentence."_s);
    QTextCursor cursor(labelled.line()->document());
    cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    SentenceView plainLine(cited(Kind::verified, 1), {});
    EXPECT_EQ(plainLine.line()->toPlainText(), u"A sentence."_s);
}

TEST(SentenceView, MarkupFromOutsideShowsLiterally)
{
    const QString hostile = u"<b>bold</b> <a href=\"x\">link</a> <img src=\"y.png\"> &amp;"_s;
    CitedSentence sentence = cited(Kind::quoteNotFound, 1, hostile, hostile);
    sentence.text = hostile;
    SentenceView view(sentence, {});
    EXPECT_EQ(view.line()->toPlainText(), hostile + u": "_s + hostile);
    EXPECT_EQ(view.quote()->toPlainText(), u"\u201C"_s + hostile + u"\u201D"_s);
    ClaudePanelModel::Turn turn{QUuid::createUuid(), hostile, {}, {}, hostile, hostile};
    TurnView turnView(turn, {});
    QStringList texts;
    for (WrappedText *text : turnView.findChildren<WrappedText *>())
        texts.append(text->toPlainText());
    EXPECT_EQ(texts, (QStringList{hostile, hostile, hostile}));
    for (WrappedText *text : turnView.findChildren<WrappedText *>())
        EXPECT_FALSE(text->document()->toHtml().contains(u"<img"_s));
}

TEST(TurnView, FootersAndParts)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ClaudeAnswer answer;
    answer.inputTokens = 12345;
    answer.outputTokens = 678;
    EXPECT_EQ(TurnView::footer(answer), u"12,345 tokens in, 678 out"_s);
    answer.cost = 0.0052;
    EXPECT_EQ(TurnView::footer(answer), u"Cost $0.0052 (12,345 tokens in, 678 out)"_s);
    answer.cost = 0;
    EXPECT_EQ(TurnView::footer(answer), u"Cost $0 (12,345 tokens in, 678 out)"_s);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(TurnView::footer(answer), u"Cost $0 (12.345 tokens in, 678 out)"_s);
    QLocale::setDefault(saved);

    // No sentences: the remark and still the footer. An error: no footer.
    ClaudePanelModel::Turn empty{QUuid::createUuid(), u"T"_s, {}, ClaudeAnswer{}, {}, {}};
    TurnView emptyView(empty, {});
    QStringList texts;
    for (WrappedText *text : emptyView.findChildren<WrappedText *>())
        texts.append(text->toPlainText());
    EXPECT_EQ(texts.mid(1), (QStringList{u"No answer came back."_s, TurnView::footer(ClaudeAnswer{})}));
    ClaudePanelModel::Turn failed{QUuid::createUuid(), u"T"_s, {}, {}, u"It failed."_s, {}};
    TurnView failedView(failed, {});
    EXPECT_EQ(failedView.findChildren<WrappedText *>().size(), 2);

    // A title of five lines is cut to three; sentence lines are not.
    const QString five = u"one\ntwo\nthree\nfour\nfive"_s;
    ClaudePanelModel::Turn tall{QUuid::createUuid(), five, {}, ClaudeAnswer{{cited(Kind::verified, 1, {}, {})}}, {}, {}};
    tall.answer->sentences[0].text = five;
    TurnView tallView(tall, {});
    const int line = tallView.title()->fontMetrics().lineSpacing();
    EXPECT_EQ(tallView.title()->heightForWidth(300), 3 * line);
    EXPECT_GE(tallView.sentences().front()->line()->heightForWidth(300), 5 * line);
}

// The real transport against a loopback server, driven through the panel.
struct Live {
    LoopbackServer server{std::nullopt};
    QNetworkAccessManager session;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>(session);
    QList<QByteArray> events = loopbackStream(
        {sentenceJson(u"The article is about harbours."_s, 1, u"Wind and Water at Three Quays"_s),
         sentenceJson(u"Its results come on page two."_s, 2, u"The tables were good to within ten centimetres"_s),
         sentenceJson(u"And a third."_s, 3, u""_s)},
        2345);
    LoopbackExchange *held = nullptr;
    Live()
    {
        transport->allowLoopbackHttp();
        server.answer = [this](LoopbackExchange &exchange) {
            exchange.startChunks(200, "text/event-stream");
            for (int i = 0; i < 4; ++i)
                exchange.chunk(events[i]);
            held = &exchange;
        };
    }
    void finish()
    {
        for (const QByteArray &event : events.mid(4))
            held->chunk(event);
        held->endChunks();
    }
};

TEST(ClaudePanelLive, TurnOnAgreeSaveAKeyAndAskWhileTheAnswerStreams)
{
    Live live;
    auto w = std::make_unique<Window>(live.transport);
    w->defaults.set(u"claude.host"_s, live.server.host());
    w->document.pdfView()->resize(600, 800);
    w->document.pdfView()->show();
    // The client reads the host when the model is made: make them again over these defaults.
    ClaudePanelModel model(&w->document, w->settings);
    ClaudePanel panel(model);
    panel.show();
    panel.onOff()->click();
    button(&panel, u"Turn On"_s)->click();
    QTest::keyClicks(panel.keyField(), u"sk-ant-live"_s);
    panel.saveKeyButton()->click();
    ASSERT_EQ(panel.section(), Section::working);
    panel.streamingItem()->trigger();
    panel.questionField()->setFocus();
    QTest::keyClicks(panel.questionField(), u"What is it about?"_s);
    QTest::keyClick(panel.questionField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return model.pending().has_value(); }));
    button(panel.confirmation(), u"Send"_s)->click();
    // Two sentences while the server holds the third.
    ASSERT_TRUE(waitFor([&] { return panel.arrivingViews().size() == 2; }));
    EXPECT_EQ(panel.busyLabel()->text(), u"More is arriving"_s);
    ASSERT_NE(live.held, nullptr);
    EXPECT_EQ(live.held->request.headers.value("x-api-key"), "sk-ant-live");
    live.finish();
    ASSERT_TRUE(waitFor([&] { return panel.turnViews().size() == 1; }));
    TurnView *turn = panel.turnViews().front();
    const QList<WrappedText *> texts = turn->findChildren<WrappedText *>();
    EXPECT_EQ(texts.last()->toPlainText(), TurnView::footer(*model.turns().front().answer));
    EXPECT_TRUE(texts.last()->toPlainText().contains(u"tokens in"_s));
    // "p. 2" shows page 2.
    SentenceView *second = turn->sentences().value(1);
    ASSERT_NE(second, nullptr);
    second->link()->click();
    EXPECT_EQ(w->document.pdfView()->currentPage(), 1);
}

TEST(ClaudePanelLive, ClosingTheWindowMidAnswerDropsTheLateAnswer)
{
    Live live;
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(u"defaults.json"_s));
    defaults.set(u"claude.host"_s, live.server.host());
    auto keys = std::make_shared<MemoryKeyStore>();
    keys->key = u"sk-ant-live"_s;
    ClaudeSettings settings({live.transport, keys, true}, &defaults);
    settings.set({true, true});
    settings.setStreaming(true);
    {
        DocumentModel document(PdfDocument::open(article), article, defaults);
        ClaudePanelModel model(&document, &settings);
        ClaudePanel panel(model);
        panel.show();
        model.setQuestion(u"Q"_s);
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await model.prepare(std::nullopt);
            done = true;
        };
        auto running = run();
        ASSERT_TRUE(waitFor([&] { return done; }));
        model.confirm();
        ASSERT_TRUE(waitFor([&] { return panel.arrivingViews().size() == 2; }));
    }
    bool ended = false;
    QObject::connect(&live.session, &QNetworkAccessManager::finished, [&] { ended = true; });
    live.finish();
    ASSERT_TRUE(waitFor([&] { return ended; })); // the send has read its late answer
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *widget : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<TurnView *>(widget), nullptr);
}

} // namespace
