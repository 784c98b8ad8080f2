#pragma once
// The assistant of one document window: its switches and key entry, preparing a question or task
// from the window's pages, sending it, the finished turns, and opening a cited page.

#include "Assistant/ClaudeSettings.h"

#include <TavixClaude/ClaudeAnswer.h>
#include <TavixClaude/ClaudeRequest.h>
#include <TavixClaude/ClaudeStreamReader.h>
#include <TavixClaude/SmartTask.h>

#include <Foundation/Clock.h>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class DocumentModel;

class ClaudePanelModel : public QObject {
    Q_OBJECT
public:
    using Services = ClaudeServices;
    // The services every settings object made afterwards uses.
    static Services &services() { return ClaudeServices::current(); }

    // A prepared request waiting for the reader's confirmation.
    struct Pending {
        QString title;
        ClaudeRequest request;
        std::optional<QString> source;  // the cited paper the pages come from
        std::optional<QString> earlier; // the earlier version sent with them
        qint64 earlierPages = 0;
        // The confirmation sentence: what goes out besides the estimate.
        QString what() const;
    };

    // One finished question: exactly one of answer, error and note.
    struct Turn {
        QUuid id;
        QString title;
        std::optional<QString> source;
        std::optional<ClaudeAnswer> answer;
        std::optional<QString> error;
        std::optional<QString> note;
    };

    // The streamed answer in flight.
    struct UnderWay {
        QString title;
        std::optional<QString> source;
        ClaudeRequest request;
        ClaudeStreamProgress progress;
    };

    // `settings` defaults to the shared ones; waits run on `clock`.
    explicit ClaudePanelModel(DocumentModel *document, ClaudeSettings *settings = nullptr, Clock &clock = Clock::real());
    ~ClaudePanelModel() override;

    ClaudeSettings &settings() const { return *m_settings; }
    ClaudeSwitches switches() const { return m_settings->switches(); }
    bool hasKey() const { return m_settings->hasKey(); }
    bool ready() const;
    // The API host the client posts to, fixed when the model is made.
    const QString &host() const { return m_host; }

    bool askingConsent() const { return m_askingConsent; }
    void setAskingConsent(bool asking);
    const QString &keyDraft() const { return m_keyDraft; }
    void setKeyDraft(const QString &draft);
    const QString &range() const { return m_range; }
    void setRange(const QString &range);
    std::optional<ClaudeModel> choice() const { return m_choice; }
    void setChoice(std::optional<ClaudeModel> choice);
    const QString &question() const { return m_question; }
    void setQuestion(const QString &question);
    const std::optional<Pending> &pending() const { return m_pending; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &notice() const { return m_notice; }
    const QList<Turn> &turns() const { return m_turns; }
    const QList<CitedSentence> &arriving() const { return m_arriving; }
    const std::optional<UnderWay> &underWay() const { return m_underWay; }
    qint64 generation() const { return m_generation; }
    const std::optional<QString> &source() const { return m_source; }
    void setSource(const std::optional<QString> &source);
    const std::optional<QString> &earlier() const { return m_earlier; }
    void setEarlier(const std::optional<QString> &earlier);
    const std::optional<QString> &askedSource() const { return m_askedSource; }

    void turnOn();
    void agree();
    void turnOff();
    void saveKey();
    void chooseSource();
    void chooseEarlier();
    // Either sets `pending` or a notice, or (not ready, an empty question, cancelled) nothing.
    QCoro::Task<> prepare(std::optional<SmartTask> task);
    void confirm();
    void cancel();
    // Shows the sentence's page, in this window or in the window of `source`.
    void open(const CitedSentence &sentence, const std::optional<QString> &source);
    // Cancels the key's use, removes it, ignoring a failure, and reads the key state again.
    void removeKey();

    static QString cancelNote(const UnderWay &underWay);
    // The first five words of a quote, the terms a cited page is searched for.
    static QStringList searchTerms(const QString &quote);

    // Where the pages of a free question or a task other than the claim are read; a self-check's.
    std::optional<QString> textSource;
    std::function<void()> afterAnswer;
    std::function<void(DocumentModel *)> opened;
    // The open panel for a PDF, showing the message; nothing when cancelled. A file dialog
    // unless a test sets another.
    std::function<std::optional<QString>(const QString &message)> chooser;
    // Reads the page texts off the GUI thread; counted for the tests of the cache.
    int reads() const { return m_reads; }

signals:
    // Any published value, including the settings'.
    void changed();
    void turnsChanged();
    void arrivingChanged();

private:
    struct PagesCache {
        QString path;
        std::optional<QDateTime> modified;
        QList<PageText> texts;
    };

    // The client and the services it sends through, kept alive by a send still under way
    // after the model has gone.
    struct Line {
        ClaudeServices services;
        ClaudeClient client;
    };

    static QCoro::Task<> send(QPointer<ClaudePanelModel> self, std::shared_ptr<Line> line, Pending pending,
                              ClaudeSwitches switches, bool streaming, qint64 generation,
                              std::shared_ptr<ClaudeCancellation> cancellation);
    QCoro::Task<QList<PageText>> text(std::optional<QString> path);
    std::optional<QString> choosePDF(const QString &message);
    void setNotice(const std::optional<QString> &notice);
    void settingsChanged();

    QPointer<DocumentModel> m_document;
    ClaudeSettings *m_settings;
    Clock &m_clock;
    QString m_host;
    std::shared_ptr<Line> m_line;
    std::pair<ClaudeSwitches, bool> m_watched;
    bool m_askingConsent = false;
    QString m_keyDraft;
    QString m_range;
    std::optional<ClaudeModel> m_choice;
    QString m_question;
    std::optional<Pending> m_pending;
    bool m_busy = false;
    std::optional<QString> m_notice;
    QList<Turn> m_turns;
    QList<CitedSentence> m_arriving;
    std::shared_ptr<ClaudeCancellation> m_job;
    qint64 m_generation = 0;
    std::optional<UnderWay> m_underWay;
    std::optional<PagesCache> m_pages;
    std::optional<QString> m_source;
    std::optional<QString> m_earlier;
    std::optional<QString> m_askedSource;
    int m_reads = 0;
};
