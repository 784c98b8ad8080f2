#include "WebBookView.h"

#include "SceneGraph.h"

#include <TavixCore/PictureLink.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QWebChannel>
#include <QWebEngineNavigationRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

void registerReaderSchemes()
{
    for (const char *name : {PictureLink::scheme, WebBookView::pageScheme}) {
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

// The channel object "tavix": what the page posts, passed on until the handler is removed.
class WebBookView::Bridge : public QObject {
    Q_OBJECT
public:
    std::function<void(const QJsonValue &)> forward;
    Q_INVOKABLE void post(const QJsonValue &message)
    {
        if (forward)
            forward(message);
    }
};

namespace {

// Answers `job` with `data` of the MIME `type`, or fails it as not found without data.
void answer(QWebEngineUrlRequestJob *job, const std::optional<QByteArray> &data, const QByteArray &type)
{
    if (!data) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(*data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
}

} // namespace

// The pictures of "tavix-picture" links, from the session.
class WebBookView::Pictures : public QWebEngineUrlSchemeHandler {
public:
    Pictures(WebEngine::Pictures pictures, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent), m_pictures(std::move(pictures))
    {
    }
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        answer(job, m_pictures(job->requestUrl()), "image/png");
    }

private:
    WebEngine::Pictures m_pictures;
};

// The pages the session loads, each under its own URL, so no page is limited in size.
class WebBookView::Pages : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    QHash<QUrl, QByteArray> pages;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const auto page = pages.constFind(job->requestUrl());
        answer(job, page == pages.cend() ? std::nullopt : std::optional(*page), "text/html");
    }
};

// Loads only the pages the session asked for: a link, a form or a history step goes nowhere.
class WebBookView::Page : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    QUrl allowed;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return isMainFrame && url == allowed;
    }
};

// Nothing from a PDF makes the page fetch from the network or the disk.
class WebBookView::Guard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String(PictureLink::scheme) && scheme != QLatin1String(pageScheme)
            && scheme != u"data")
            info.block(true);
    }
};

namespace {

// Installs window.tavixHandler in the page's own world at document creation; what is posted
// before the channel is ready waits in a queue.
QWebEngineScript handlerScript()
{
    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channel.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("tavixHandler"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromUtf8(channel.readAll()) + uR"(
(function () {
  const queue = [];
  let target = null;
  window.tavixHandler = {
    postMessage(message) { if (target) target.post(message); else queue.push(message); },
  };
  new QWebChannel(qt.webChannelTransport, (channel) => {
    target = channel.objects.tavix;
    for (const message of queue.splice(0)) target.post(message);
  });
})();
)"_qs);
    return script;
}
// The first profile starts the engine, which keeps the drawing path it finds then.
QWebEngineProfile *newProfile()
{
    SceneGraph::choose();
    return new QWebEngineProfile();
}

} // namespace

WebBookView::WebBookView(WebEngine::Pictures pictures)
    : m_profile(newProfile()), m_pictures(new Pictures(std::move(pictures), m_profile)), m_pages(new Pages(m_profile)), m_guard(new Guard(m_profile)),
      m_bridge(new Bridge), m_channel(new QWebChannel)
{
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->installUrlSchemeHandler(PictureLink::scheme, m_pictures);
    m_profile->installUrlSchemeHandler(pageScheme, m_pages);
    m_profile->setUrlRequestInterceptor(m_guard);
    m_profile->scripts()->insert(handlerScript());

    m_page = new Page(m_profile);
    m_page->setBackgroundColor(Qt::transparent);
    m_channel->registerObject(QStringLiteral("tavix"), m_bridge);
    m_page->setWebChannel(m_channel);
    m_bridge->forward = [this](const QJsonValue &message) {
        if (onMessage)
            onMessage(message);
    };
    QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_page, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || info.url() != m_loading)
            return;
        m_loading.reset();
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && onLoaded)
            onLoaded(info.url());
        if (m_next)
            startNext();
    });
    m_view = new QWebEngineView;
    m_view->setPage(m_page);
}

WebBookView::~WebBookView()
{
    // The view and the page go before the profile they use.
    delete m_view;
    delete m_page;
    delete m_channel;
    delete m_bridge;
    delete m_profile;
}

QWidget *WebBookView::widget() { return m_view; }

QUrl WebBookView::load(const QString &html)
{
    const QUrl url(QStringLiteral("%1://load/%2").arg(QLatin1String(pageScheme)).arg(++m_loads));
    // A page still waiting is never loaded: a newer one replaces it.
    m_next.emplace(url, html.toUtf8());
    if (!m_loading)
        startNext();
    return url;
}

void WebBookView::startNext()
{
    auto [url, html] = std::move(*m_next);
    m_next.reset();
    // Only the newest page is served: an older one is never asked for again.
    m_pages->pages.clear();
    m_pages->pages.insert(url, html);
    m_page->allowed = url;
    m_loading = url;
    m_page->load(url);
}

void WebBookView::run(const QString &script) { m_page->runJavaScript(script, QWebEngineScript::MainWorld); }

void WebBookView::evaluate(const QString &script, std::function<void(const QVariant &)> done)
{
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [done = std::move(done)](const QVariant &result) {
        done(result);
    });
}

QImage WebBookView::snapshot() { return m_view->grab().toImage(); }

void WebBookView::removeHandler() { m_bridge->forward = nullptr; }

void WebBookView::find(const QString &text, bool backward, std::function<void(int active, int count)> shown)
{
    m_page->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                     [shown = std::move(shown)](const QWebEngineFindTextResult &result) {
                         if (shown)
                             shown(result.activeMatch(), result.numberOfMatches());
                     });
}

#include "WebBookView.moc"
