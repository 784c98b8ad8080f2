// The web engine is loaded with Read mode, not with the windows: a document window opens and shows
// its pages without it, the display's OpenGL driver or the audio encoder, and Read mode loads the
// first two and shows the book.
// One process that links no part of the engine, under Xvfb, started the way the application starts
// its windows.

#include "App/LaunchOptions.h"
#include "Document/DocumentModel.h"
#include "ReadMode/BookSession.h"
#include "ReadMode/BookWeb.h"
#include "Window/DocumentWindow.h"

#include <Foundation/Defaults.h>
#include <Pdf/PdfDocument.h>

#include <QVariant>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The shared libraries mapped into this process whose file names contain `part`.
QStringList mapped(const QString &part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString file = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (line.contains('/') && file.section(u'/', -1).contains(part) && !found.contains(file))
            found.append(file);
    }
    return found;
}

} // namespace

TEST(WebEngineLoad, OnlyReadModeLoadsTheWebEngine)
{
    QTemporaryDir folder;
    LaunchOptions::shared().bookCache = folder.filePath(QStringLiteral("books"));
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    const QString article = QStringLiteral(LW_FIXTURES "/article.pdf");
    DocumentModel model(PdfDocument::open(article), article, defaults);
    {
        DocumentWindow window(model);
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // The driver behind OpenGL is a vendor's library of the dispatcher (libGLX_mesa, libEGL_mesa)
        // and, for Mesa, a "_dri" one; loading them (and Mesa's LLVM) took a tenth of a second, and
        // the audio encoder's libraries most of another.
        for (const QString &library :
             {QStringLiteral("libQt6WebEngine"), QStringLiteral("libQt6Quick"), QStringLiteral("libGLX_"),
              QStringLiteral("libEGL_"), QStringLiteral("_dri"), QStringLiteral("libavformat"), QStringLiteral("libavcodec")})
            EXPECT_EQ(mapped(library).join(u' ').toStdString(), "");

        model.setMode(ViewMode::read);
        ASSERT_NE(model.session(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return model.session()->status().kind == BookSession::Status::Kind::ready; }, 60000))
            << model.session()->status().message.toStdString();
        EXPECT_FALSE(mapped(QStringLiteral("libQt6WebEngineCore")).isEmpty());
        EXPECT_TRUE(model.session()->webView()->isVisible());
        // The page answers from the module: the book's sentences are there.
        std::optional<QVariant> sentences;
        model.session()->web().evaluate(QStringLiteral("document.querySelectorAll('[data-s]').length"),
                                        [&](const QVariant &answer) { sentences = answer; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return sentences.has_value(); }, 20000));
        EXPECT_GT(sentences->toInt(), 10);
    }
    LaunchOptions::shared() = LaunchOptions();
}
