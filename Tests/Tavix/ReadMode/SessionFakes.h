#pragma once
// A Read-mode session over a scripted builder, a fake page and the virtual clock.

#include "ReadMode/BookSession.h"
#include "ReadMode/BookWeb.h"
#include "EngineFakes.h"

#include <Foundation/Clock.h>
#include <Foundation/Defaults.h>
#include <TavixCore/ReadPrefs.h>

#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <memory>

class FakeWeb final : public BookWeb {
public:
    FakeWeb() : m_widget(new QWidget) {}
    ~FakeWeb() override { delete m_widget; }
    QWidget *widget() override { return m_widget; }
    QUrl load(const QString &html) override
    {
        loads.append(QUrl(u"fake://load/"_qs + QString::number(loads.size() + 1)));
        pages.append(html);
        return loads.last();
    }
    void run(const QString &script) override { scripts.append(script); }
    void evaluate(const QString &script, std::function<void(const QVariant &)> done) override
    {
        asked.append(script);
        answers.append(std::move(done));
    }
    QImage snapshot() override
    {
        ++snapshots;
        return picture;
    }
    void removeHandler() override { removed = true; }
    void find(const QString &, bool, std::function<void(int, int)>) override {}
    void finish(int load) { onLoaded(loads.at(load)); }

    QList<QUrl> loads;
    QStringList pages, scripts, asked;
    QList<std::function<void(const QVariant &)>> answers;
    bool removed = false;
    int snapshots = 0;
    QImage picture;

private:
    QPointer<QWidget> m_widget;
};

// What the scripted builder does on the worker.
struct BuildScript {
    int pages = 10;
    int chunks = 50;
    std::optional<int> previewAfterPage; // sends a preview of `previewChunks` after that page
    int previewChunks = 0;
    int lost = 0;
    bool nothing = false;
    double seconds = 1; // what the build takes on the stopwatch
    bool waitForStop = false;
    // After the preview, the build goes on once the rig's `release` is set (or it is stopped).
    bool holdAfterPreview = false;
    // A page being recognised: the first page takes this long on the wall clock, stopped or not,
    // unless the rig's `release` is set.
    double pageSeconds = 0;
};

ComposedBook bookOf(int chunks, int pages);
// A book of `chunks` sentences on 10 pages whose body is written as the composer writes it, a
// block a line, each about 300 characters.
ComposedBook longBook(int chunks);

struct SessionRig {
    SessionRig();
    // Lets the builds of stopped sessions end, and waits for them: they use this rig.
    ~SessionRig();
    std::unique_ptr<BookSession> open(const QString &file, BuildScript script = {},
                                      std::optional<PdfDocument> unlocked = std::nullopt);
    // Runs posted calls until the build has delivered.
    static bool delivered(const BookSession &session);

    QTemporaryDir dir;
    Defaults defaults;
    ReadPrefs prefs;
    VirtualClock clock;
    EngineRig reading{clock, defaults};
    bool keeps = true;
    std::optional<double> preparingAskedWith;
    bool preparingAnswer = false;
    FakeWeb *web = nullptr;
    // The real web page instead of the fake one.
    bool realWeb = false;
    // The book the scripted builder returns, when not made from the script.
    std::optional<ComposedBook> book;
    std::atomic<int> builds = 0;
    std::atomic<bool> release = false;
    // Builds that ran to their end, stopped or not.
    std::atomic<int> ended = 0;
    QStringList readings;
    // The audio export: its settings, its voice (a tone of `clipSeconds` a sentence unless set) and
    // its writer (the real one unless set).
    ReadAloudSettings exportSettings;
    double clipSeconds = 0.5;
    std::function<std::unique_ptr<SpeechRenderer>(const ReadAloudSettings &)> renderer;
    decltype(BookSession::Setup::writeAudio) writeAudio;
};
