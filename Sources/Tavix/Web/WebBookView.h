#pragma once
// The Read-mode web page on Qt WebEngine: an off-the-record profile of its own with the picture
// handler and the page scheme, a view with a transparent background, the bridge from the page
// script's "tavix" handler, and a page that loads only what the session gives it. GUI thread.

#include "ReadMode/BookWeb.h"
#include "ReadMode/WebEngine.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;
class QObject;

// Registers the reader's URL schemes; before the first profile starts the engine.
void registerReaderSchemes();

class WebBookView final : public BookWeb {
public:
    static constexpr const char *pageScheme = "tavix-book";

    explicit WebBookView(WebEngine::Pictures pictures);
    ~WebBookView() override;

    QWidget *widget() override;
    QUrl load(const QString &html) override;
    void run(const QString &script) override;
    void evaluate(const QString &script, std::function<void(const QVariant &)> done) override;
    QImage snapshot() override;
    void removeHandler() override;
    void find(const QString &text, bool backward, std::function<void(int active, int count)> shown) override;

    class Bridge;
    class Pictures;
    class Pages;
    class Page;
    class Guard;

private:
    // Starts loading the page waiting in m_next.
    void startNext();

    QWebEngineProfile *m_profile;
    Pictures *m_pictures;
    QPointer<QWebEngineView> m_view;
    Page *m_page;
    Pages *m_pages;
    Guard *m_guard;
    Bridge *m_bridge;
    QWebChannel *m_channel;
    int m_loads = 0;
    // One load at a time: the engine folds a load asked for while another is in flight into it
    // and reports only the first one's URL. The newest page asked for meanwhile waits here.
    std::optional<QUrl> m_loading;
    std::optional<std::pair<QUrl, QByteArray>> m_next;
};
