// The Read-mode session on the real web engine, in one process (the engine is slow to start):
// pictures, the script bridge, the navigation policy, the request guard and a large book.

#include "SessionFakes.h"
#include "Tavix/Commands/CommandsTestSupport.h"

#include "Annotate/AnnotatingPDFView.h"
#include "App/LaunchOptions.h"
#include "Document/DocumentModel.h"
#include "ReadMode/ReadPane.h"
#include "Window/ColourPicker.h"
#include "Window/DocumentWindow.h"
#include "Window/FindBar.h"

#include <App/CommandRouter.h>
#include <App/MenuItem.h>
#include <App/TabGroup.h>
#include <Foundation/Defaults.h>
#include <TavixCore/BookComposer.h>
#include <TavixCore/ReadPrefs.h>
#include <TavixPDF/PageOCR.h>

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QStandardPaths>
#include <QThreadPool>
#include <QRegularExpression>
#include <QImage>
#include <QScreen>
#include <QLineEdit>
#include <QSplitter>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString article = QStringLiteral(LW_FIXTURES "/article.pdf");

QByteArray png(QColor colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs a script in the shown page and waits for its answer.
QVariant ask(BookSession &session, const QString &script)
{
    auto *view = qobject_cast<QWebEngineView *>(session.webView());
    std::optional<QVariant> answer;
    view->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &v) { answer = v; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20000))
        return u"no answer"_qs;
    return *answer;
}

bool ready(const BookSession &session)
{
    return QTest::qWaitFor([&] { return session.status().kind == BookSession::Status::Kind::ready; }, 30000);
}

} // namespace

TEST(ReadWeb, PicturesBridgeNavigationAndGuard)
{
    QTcpServer loopback;
    ASSERT_TRUE(loopback.listen(QHostAddress::LocalHost));
    SessionRig rig;
    rig.realWeb = true;
    ComposedBook book = bookOf(20, 10);
    book.body += u"<figure class=\"picture\"><img id=\"own\" src=\"tavix-picture://b/3.png\"></figure>"_qs
        + u"<img id=\"stale\" src=\"tavix-picture://p/3.png\">"_qs
        + u"<img id=\"far\" src=\"http://127.0.0.1:%1/x.png\">"_qs.arg(loopback.serverPort())
        + u"<img id=\"file\" src=\"file:///usr/share/pixmaps/debian-logo.png\">"_qs
        + u"<a id=\"away\" href=\"https://example.invalid/\">away</a>"_qs
        + u"<a id=\"again\" href=\"tavix-book://load/1\">again</a>"_qs;
    book.pictures.insert(3, png(Qt::red));
    rig.book = book;
    auto session = rig.open(article, {.pages = 10, .chunks = 20});
    session->webView()->resize(800, 600);
    session->webView()->show();
    ASSERT_TRUE(ready(*session));
    auto *view = qobject_cast<QWebEngineView *>(session->webView());
    const QUrl shown = view->url();

    // The book's picture answers; the preview's part is gone; nothing leaves the application.
    EXPECT_EQ(ask(*session, u"document.getElementById('own').naturalWidth"_qs).toInt(), 8);
    EXPECT_EQ(ask(*session, u"document.getElementById('stale').naturalWidth"_qs).toInt(), 0);
    EXPECT_EQ(ask(*session, u"document.getElementById('file').naturalWidth"_qs).toInt(), 0);
    ask(*session, u"fetch('http://127.0.0.1:%1/y').catch(() => 0); 1"_qs.arg(loopback.serverPort()));
    EXPECT_EQ(ask(*session, u"document.getElementById('far').naturalWidth"_qs).toInt(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(loopback.hasPendingConnections());

    // Messages: only objects with whole numbers count.
    for (const QString &message : {u"'place'"_qs, u"[10]"_qs, u"{play: '3'}"_qs, u"{place: '10'}"_qs,
                                   u"{place: 10.5}"_qs, u"{place: 99}"_qs})
        ask(*session, u"window.tavixHandler.postMessage("_qs + message + u")"_qs);
    ask(*session, u"window.tavixHandler.postMessage({place: 10})"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->pdfPage().has_value(); }, 20000));
    EXPECT_EQ(session->pdfPage(), 5);

    // Links go nowhere, not even to the page's own address.
    ask(*session, u"document.getElementById('away').click(); document.getElementById('again').click()"_qs);
    ask(*session, u"1"_qs);
    EXPECT_EQ(view->url(), shown);
    EXPECT_EQ(ask(*session, u"document.getElementById('own') !== null"_qs).toBool(), true);
    EXPECT_FALSE(loopback.hasPendingConnections());

    // The look reaches the page.
    rig.prefs.setTextSize(19.9);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ask(*session, u"document.documentElement.style.getPropertyValue('--size')"_qs).toString(), u"19px"_qs);
}

TEST(ReadWeb, AFiveMegabyteBookLoads)
{
    SessionRig rig;
    rig.realWeb = true;
    ComposedBook book = bookOf(4000, 400);
    const QString filler = QString(1200, u'x');
    for (int i = 0; book.body.size() < 5'500'000; ++i)
        book.body += u"<p>"_qs + filler + u"</p>"_qs;
    rig.book = book;
    auto session = rig.open(article, {.pages = 400, .chunks = 4000});
    session->webView()->show();
    ASSERT_TRUE(ready(*session));
    EXPECT_EQ(ask(*session, u"document.querySelectorAll('[data-s]').length"_qs).toInt(), 4000);
}

// A sentence marked before its piece of the book is in is marked once it comes; the whole book
// ends up in the page, in order.
TEST(ReadWeb, ALongBookIsWholeOnceItsPiecesAreIn)
{
    SessionRig rig;
    rig.realWeb = true;
    rig.book = longBook(4000);
    auto session = rig.open(article, {.pages = 10, .chunks = 4000});
    session->webView()->show();
    ASSERT_TRUE(ready(*session));
    session->show(3999);
    const QString count = u"document.querySelectorAll('[data-s]').length"_qs;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ask(*session, count).toInt() == 4000; }, 30000));
    EXPECT_EQ(ask(*session, u"tavix.now ? tavix.now.id : ''"_qs).toString(), u"s3999"_qs);
    EXPECT_TRUE(ask(*session, u"Array.from(document.querySelectorAll('[data-s]')).every((e, i) => Number(e.dataset.s) === i)"_qs).toBool());
}

// The reader's place is the first sentence showing: found by halving, it is the one measuring
// every sentence finds, wherever the book is scrolled, over paragraphs, headings, notes and tables.
TEST(ReadWeb, TheFirstSentenceShowingIsTheOneMeasuringEachFinds)
{
    Book book;
    book.title = u"Places"_qs;
    for (int i = 0; i < 120; ++i) {
        const QString n = QString::number(i);
        book.blocks.append({BlockKind::heading(2), u"Part "_qs + n, i / 4, {}});
        book.blocks.append({BlockKind::paragraph(), u"First of part "_qs + n + u". And its second, a little longer."_qs, i / 4, {}});
        if (i % 3 == 0)
            book.blocks.append({BlockKind::table(Table{u"Table "_qs + n, {{u"Name"_qs, u"Value"_qs}, {u"a"_qs, n}, {u"b"_qs, n}}}),
                                QString(), i / 4, {}});
        if (i % 5 == 0)
            book.blocks.append({BlockKind::footnote(), u"7 A note to part "_qs + n + u'.', i / 4, {}});
    }
    SessionRig rig;
    rig.realWeb = true;
    rig.book = BookComposer().compose(book, {}, {});
    const int chunks = int(rig.book->chunks.size());
    auto session = rig.open(article, {.pages = 30, .chunks = chunks});
    session->webView()->resize(700, 500);
    session->webView()->show();
    ASSERT_TRUE(ready(*session));
    const QString measured = u"(() => { for (const e of document.querySelectorAll('[data-s]')) if (e.getBoundingClientRect().bottom > 0) "
                             u"return Number(e.dataset.s); return null; })()"_qs;
    for (const double fraction : {0.0, 0.013, 0.25, 0.5, 0.771, 0.999, 1.5}) {
        SCOPED_TRACE(fraction);
        ask(*session, u"scrollTo(0, document.documentElement.scrollHeight * %1); 0"_qs.arg(fraction));
        const QVariant halved = ask(*session, u"tavix.first()"_qs);
        EXPECT_EQ(halved, ask(*session, measured));
        if (fraction > 0 && fraction < 0.9)
            EXPECT_GT(halved.toInt(), 0);
    }
}

// The window's Read mode on the real builder and engine: the book over a hidden page view that
// comes back as it was.
namespace {

// The books of every window test. The application makes its book cache once, from the launch
// options of the first session that asks, so the tests share one folder and empty it each time.
const QString &booksFolder()
{
    static const QTemporaryDir folder;
    static const QString books = folder.filePath(u"books"_qs);
    return books;
}

void useEmptyBooksFolder()
{
    QDir(booksFolder()).removeRecursively();
    LaunchOptions::shared().bookCache = booksFolder();
}

// What the books folder holds, by name.
QStringList booksFolderHolds()
{
    return QDir(booksFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Name);
}

// A window on article.pdf with its books in the tests' folder.
struct BookWindow : ::testing::Test {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(u"defaults.json"_qs)};
    std::optional<DocumentModel> model;
    std::optional<DocumentWindow> window;

    void SetUp() override
    {
        useEmptyBooksFolder();
        model.emplace(PdfDocument::open(article), article, defaults);
        window.emplace(*model);
        window->resize(900, 700);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        model.reset();
        LaunchOptions::shared() = LaunchOptions();
    }
};

} // namespace

TEST_F(BookWindow, ReadModeInTheWindowShowsTheBookAndKeepsThePageView)
{
    DocumentModel &model = *this->model;
    DocumentWindow &window = *this->window;
    AnnotatingPDFView *pages = model.pdfView();
    model.go(2);
    const int place = model.pageNumber();

    model.setMode(ViewMode::read);
    ASSERT_NE(model.session(), nullptr);
    ASSERT_NE(window.readPane(), nullptr);
    EXPECT_FALSE(window.pageSplit()->isVisible());
    ASSERT_TRUE(ready(*model.session()));
    EXPECT_TRUE(model.session()->webView()->isVisible());
    EXPECT_TRUE(window.readPane()->isAncestorOf(model.session()->webView()));
    EXPECT_GT(ask(*model.session(), u"document.querySelectorAll('[data-s]').length"_qs).toInt(), 10);

    // Back to the pages: the same view, where it was; the book waits in its session.
    BookSession *session = model.session();
    model.setMode(ViewMode::page);
    EXPECT_EQ(window.readSplit(), nullptr);
    EXPECT_EQ(model.pdfView(), pages);
    EXPECT_TRUE(window.pageSplit()->isAncestorOf(pages));
    EXPECT_TRUE(pages->isVisible());
    EXPECT_EQ(model.pageNumber(), place);
    model.setMode(ViewMode::read);
    EXPECT_EQ(model.session(), session);
    ASSERT_NE(window.readPane(), nullptr);
    EXPECT_TRUE(model.session()->webView()->isVisible());
}

// The book as the X server shows it, read back from the screen rather than from the view's own
// picture: the reader page's colour fills the view and the text's dark pixels stand out from it.
// Run with the drawing path the application picks for this display (no backend forced).
TEST_F(BookWindow, ReadModeShowsTheBookOnTheScreen)
{
    DocumentModel &model = *this->model;
    window->raise();
    model.setMode(ViewMode::read);
    ASSERT_NE(model.session(), nullptr);
    ASSERT_TRUE(ready(*model.session()));
    QWidget *view = model.session()->webView();
    int paper = 0, ink = 0, area = 0;
    const bool shown = QTest::qWaitFor(
        [&] {
            const QRect onScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
            const QImage drawn = QGuiApplication::primaryScreen()
                                     ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
            paper = ink = 0;
            area = drawn.width() * drawn.height();
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb p = drawn.pixel(x, y);
                    paper += std::abs(qRed(p) - 250) <= 3 && std::abs(qGreen(p) - 250) <= 3 && std::abs(qBlue(p) - 247) <= 3;
                    ink += qGray(p) < 100;
                }
            return paper > area / 3 && ink > 300;
        },
        // A software-drawn first frame can take long on a busy machine.
        45000);
    EXPECT_TRUE(shown) << "paper " << paper << ", ink " << ink << " of " << area << " pixels";
}

// Find in Read mode asks the book's page: the word is found in the book, Return goes on to the next.
TEST_F(BookWindow, FindInReadModeFindsInTheBook)
{
    DocumentModel &model = *this->model;
    DocumentWindow &window = *this->window;
    model.setMode(ViewMode::read);
    ASSERT_NE(model.session(), nullptr);
    ASSERT_TRUE(ready(*model.session()));

    FindBar *bar = FindBar::showIn(model, &window);
    QTest::keyClicks(bar->field(), u"harbour"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->status().startsWith(u"1 of "_qs); }, 20000)) << bar->status().toStdString();
    const int count = bar->status().mid(5).toInt();
    EXPECT_GE(count, 3);
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->status() == QStringLiteral("2 of %1").arg(count); }, 20000))
        << bar->status().toStdString();
    bar->field()->setText(u"zzqxj"_qs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->status() == u"Not found"_qs; }, 20000)) << bar->status().toStdString();
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

// A colour picked for the page restyles the shown book where it stands: the reader keeps the place.
TEST_F(BookWindow, AColourPickKeepsTheBooksScrollPlace)
{
    DocumentModel &model = *this->model;
    model.setMode(ViewMode::read);
    ASSERT_NE(model.session(), nullptr);
    ASSERT_TRUE(ready(*model.session()));
    BookSession &session = *model.session();
    const int place = ask(session, u"window.scrollTo(0, 300); window.scrollY"_qs).toInt();
    ASSERT_GT(place, 100) << "the book is too short to scroll";

    ReadPrefs &prefs = ReadPrefs::shared();
    const ReaderTheme theme = prefs.theme();
    ColourPicker &picker = ColourPicker::shared();
    picker.open(ColourPicker::Slot::page);
    picker.dialog()->setCurrentColor(QColor(u"#203040"_qs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ask(session, u"getComputedStyle(document.documentElement).backgroundColor"_qs).toString() == u"rgb(32, 48, 64)"_qs; },
        20000));
    EXPECT_EQ(ask(session, u"window.scrollY"_qs).toInt(), place);
    picker.dialog()->close();
    prefs.setTheme(theme);
}

TEST(ReadWeb, TheBookReportMeasuresTheShownPage)
{
    struct Case {
        int chunks;
        QString dim;
    };
    for (const Case &c : {Case{1, u"dim -"_qs}, Case{3, u"dim 1"_qs}}) {
        SessionRig rig;
        rig.realWeb = true;
        const QString report = rig.dir.filePath(u"r.txt"_qs);
        LaunchOptions::shared().bookReport = report;
        auto session = rig.open(article, {.pages = 1, .chunks = c.chunks});
        ASSERT_TRUE(ready(*session));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(report); }, 30000));
        LaunchOptions::shared().bookReport.reset();
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        EXPECT_TRUE(lines.contains(c.dim)) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.contains(u"pictures_shown 0 of 0"_qs));
        EXPECT_TRUE(lines.contains(u"theme light"_qs));
        EXPECT_TRUE(lines.contains(u"page_bg rgb(250, 250, 247)"_qs));
        EXPECT_TRUE(lines.contains(u"live_page_bg rgb(16, 32, 42)"_qs));
        for (const char *start : {"line_height ", "font_size ", "measure ", "letter ", "word ", "equation_filter ",
                                  "equation_now ", "now_bg #", "picture ", "live_equation_filter "})
            EXPECT_EQ(lines.filter(QRegularExpression(u'^' + QRegularExpression::escape(QLatin1String(start)))).size(), 1)
                << start;
        // The page's own palette and theme are back after the palette test.
        EXPECT_EQ(ask(*session, u"document.documentElement.getAttribute('data-theme')"_qs).toString(), u"light"_qs);
        EXPECT_TRUE(QFile::exists(report + u".pages"_qs));
    }
}

// The application itself: documents opened through its controller in windows of their own, the
// menu commands routed as the menu bar sends them, and the standard book cache in the tests' folder.
namespace {

struct ReadingApp : ::testing::Test {
    std::optional<commands::Fixture> app;

    void SetUp() override
    {
        app.emplace();
        // After the launch, which sets the options from the (empty) command line.
        useEmptyBooksFolder();
        ReadPrefs::shared().setKeepsBooks(true);
    }
    void TearDown() override
    {
        app.reset();
        // The router outlives the test; the application's responders do not.
        CommandRouter::shared().setApplicationResponders({});
        ReadPrefs::shared().setKeepsBooks(true);
        LaunchOptions::shared() = LaunchOptions();
    }
};

bool building(const BookSession &session) { return session.status().kind == BookSession::Status::Kind::building; }

// Where a build that does not end stands, for the failure message.
std::string buildState(const BookSession &session)
{
    const auto busy = PageOCR::busySince();
    const double busyFor =
        busy ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *busy).count() : -1;
    return "reading \"" + session.reading().toStdString() + "\", delivered \"" + session.position().toStdString()
           + "\", preview " + (session.previewShown() ? "shown" : "not shown")
           + ", recognising for " + std::to_string(busyFor) + " s, passes lost " + std::to_string(PageOCR::lost())
           + ", stalled " + (PageOCR::watch()->stalled() ? "yes" : "no");
}

} // namespace

// The window closes while the scanned pages are being recognised: the build stops at its next page
// and keeps nothing. Read to its end, the same file is kept in that folder.
TEST_F(ReadingApp, ClosingTheWindowMidBuildKeepsNoBook)
{
    const QString scans = app->file(u"scans.pdf"_qs, commands::readAll(fixture("scan-pages.pdf")));
    TavixDocument *document = app->open(scans);
    ASSERT_NE(document, nullptr);
    document->model->setMode(ViewMode::read);
    BookSession *session = document->model->session();
    ASSERT_NE(session, nullptr);
    // Pages are recognised side by side: close once a recognition is under way.
    ASSERT_TRUE(commands::waitFor([&] { return PageOCR::busySince().has_value() || !building(*session); }));
    ASSERT_TRUE(building(*session));
    ASSERT_TRUE(document->windows().first()->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->controller.documents().isEmpty());
    EXPECT_EQ(booksFolderHolds(), QStringList());

    TavixDocument *again = app->open(scans);
    ASSERT_NE(again, nullptr);
    again->model->setMode(ViewMode::read);
    ASSERT_NE(again->model->session(), nullptr);
    ASSERT_TRUE(commands::waitFor([&] { return !building(*again->model->session()); }))
        << buildState(*again->model->session());
    EXPECT_EQ(again->model->session()->status().kind, BookSession::Status::Kind::ready)
        << again->model->session()->status().message.toStdString();
    // The book is stored once it has been handed over.
    EXPECT_TRUE(commands::waitFor([] {
        const QStringList held = booksFolderHolds();
        return held.size() == 1 && BookCache::isBookFileName(held.first());
    }));
    const QStringList kept = booksFolderHolds();
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    EXPECT_TRUE(BookCache::isBookFileName(kept.first())) << kept.first().toStdString();
}

// A tab in Read mode moved to a window of its own takes its book along, shown and answering.
TEST_F(ReadingApp, AReadModeTabMovedToANewWindowKeepsShowingItsBook)
{
    TavixDocument *reading = app->open(app->file(u"article.pdf"_qs, commands::readAll(article)));
    TavixDocument *other = app->open(app->file(u"one-column.pdf"_qs, commands::readAll(fixture("one-column.pdf"))));
    ASSERT_TRUE(reading && other);
    DocumentMainWindow *window = reading->windows().first();
    TabGroup *group = TabGroup::of(window);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(TabGroup::of(other->windows().first()), group);
    group->resize(900, 700);
    group->show();
    reading->model->setMode(ViewMode::read);
    BookSession *session = reading->model->session();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(ready(*session));
    const int sentences = ask(*session, u"document.querySelectorAll('[data-s]').length"_qs).toInt();
    ASSERT_GT(sentences, 10);

    TabGroup *moved = group->moveToNewWindow(window);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, group);
    EXPECT_EQ(TabGroup::of(window), moved);
    EXPECT_EQ(TabGroup::of(other->windows().first()), group);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(moved));
    EXPECT_EQ(reading->model->mode(), ViewMode::read);
    EXPECT_EQ(reading->model->session(), session);
    QWidget *web = session->webView();
    EXPECT_TRUE(moved->isAncestorOf(web));
    EXPECT_TRUE(QTest::qWaitFor([&] { return web->isVisible(); }, 5000));
    EXPECT_EQ(ask(*session, u"document.querySelectorAll('[data-s]').length"_qs).toInt(), sentences);
    // The page still draws: the view's picture is not one flat colour.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QImage shot = web->grab().toImage();
        const QRgb corner = shot.pixel(1, 1);
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                if (shot.pixel(x, y) != corner)
                    return true;
        return false;
    }, 20000));
}

// Keep Books off, from the menu bar: the check mark goes, and of the folder's entries only the
// book files go. A folder given at launch may hold anything else.
TEST_F(ReadingApp, KeepBooksOffRemovesOnlyBookFiles)
{
    const QString key = QString(63, u'7') + u'a';
    struct Entry {
        QString name;
        bool book;
    };
    const Entry entries[] = {
        {key + u".tavixbook"_qs, true},
        {key.toUpper().replace(u'7', u'E') + u".tavixbook"_qs, true},
        {u"notes.txt"_qs, false},
        {u"short.tavixbook"_qs, false},
        {key + u"0.tavixbook"_qs, false},
        {key + u".tavixbook.part"_qs, false},
        {u".hidden"_qs, false},
    };
    ASSERT_TRUE(QDir().mkpath(booksFolder()));
    QStringList left;
    for (const Entry &entry : entries) {
        QFile file(QDir(booksFolder()).filePath(entry.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("decoy or book");
        if (!entry.book)
            left << entry.name;
    }
    // A book's name on a folder, and on a link to a file elsewhere: neither is a book file.
    const QString linkName = QString(64, u'b') + u".tavixbook"_qs;
    const QString folderName = QString(64, u'c') + u".tavixbook"_qs;
    const QString elsewhere = app->file(u"elsewhere.tavixbook"_qs, "not in the folder");
    ASSERT_TRUE(QFile::link(elsewhere, QDir(booksFolder()).filePath(linkName)));
    ASSERT_TRUE(QDir(booksFolder()).mkdir(folderName));
    left << linkName << folderName;
    left.sort();

    TavixDocument *document = app->open(app->file(u"article.pdf"_qs, commands::readAll(article)));
    ASSERT_NE(document, nullptr);
    DocumentMainWindow *window = document->windows().first();
    TabGroup *group = TabGroup::of(window);
    QAction *keep = nullptr;
    for (QAction *a : group->findChildren<QAction *>())
        if (MenuItem::action(a) == "toggleKeepBooks:")
            keep = a;
    ASSERT_NE(keep, nullptr);
    auto checked = [&] {
        CommandRouter::shared().validate(qobject_cast<QMenuBar *>(group->menuWidget()), group);
        return keep->isChecked();
    };
    EXPECT_TRUE(checked());

    keep->trigger();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(checked());
    EXPECT_EQ(booksFolderHolds(), left);
    EXPECT_TRUE(QFile::exists(elsewhere));

    // On again: nothing more goes.
    keep->trigger();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(checked());
    EXPECT_EQ(booksFolderHolds(), left);
}
