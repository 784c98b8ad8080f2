#include "WebEngine.h"

#include "BookWeb.h"
#include "PictureServer.h"

#include <Foundation/Modules.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <cstdio>

QT_BEGIN_NAMESPACE
// Qt's own, exported but declared only in a private header: the context every OpenGL context of
// the process shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace WebEngine {
namespace {

// The web engine hands its pictures to Qt Quick through OpenGL textures shared with the process's
// global share context, which must exist before the engine loads. Qt makes it with the application
// object when asked to (Qt::AA_ShareOpenGLContexts), loading the display's OpenGL driver on the way
// to the first window (a tenth of a second with a software rasteriser); made here, only windows that
// go to Read mode pay for it.
void shareOpenGLContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine([] {
        QOpenGLContext *made = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
        delete made;
    });
}

// Without the module: a page that never loads.
class Missing final : public BookWeb {
public:
    Missing() : m_widget(new QWidget) {}
    ~Missing() override { delete m_widget; }
    QWidget *widget() override { return m_widget; }
    QUrl load(const QString &) override { return QUrl(QStringLiteral("about:blank#%1").arg(++m_loads)); }
    void run(const QString &) override {}
    void evaluate(const QString &, std::function<void(const QVariant &)>) override {}
    QImage snapshot() override { return {}; }
    void removeHandler() override {}
    void find(const QString &, bool, std::function<void(int, int)>) override {}

private:
    QWidget *m_widget;
    int m_loads = 0;
};

MakeBookView load()
{
    // The engine's static state is not safe to unload: the module stays for the life of the process.
    static const MakeBookView make = [] {
        shareOpenGLContexts();
        QStringList failures;
        const auto found = reinterpret_cast<MakeBookView>(Modules::entry(
            Modules::paths(QStringLiteral(LW_WEB_MODULE_NAME), QStringLiteral(LW_WEB_MODULE)), makeBookViewEntry,
            failures));
        if (!found)
            std::fprintf(stderr, "lorewick: Read mode cannot show books: %s\n",
                         qPrintable(failures.join(QStringLiteral("; "))));
        return found;
    }();
    return make;
}

} // namespace

std::unique_ptr<BookWeb> bookView(PictureServer &pictures)
{
    if (const MakeBookView make = load())
        return std::unique_ptr<BookWeb>(make([&pictures](const QUrl &url) { return pictures.picture(url); }));
    return std::make_unique<Missing>();
}

} // namespace WebEngine
