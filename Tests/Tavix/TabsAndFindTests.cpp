// Documents as tabs of one window: what stays each document's own (focus, toolbar, title, look,
// the state report's lines), and Edit > Find… over the page view.

#include "App/Appearance.h"
#include "Checks/WindowStateReport.h"
#include "Commands/CommandsTestSupport.h"
#include "Document/TextFinder.h"
#include "Window/DocumentToolbar.h"
#include "Window/FindBar.h"

#include <App/CommandRouter.h>
#include <App/MenuItem.h>
#include <App/TabGroup.h>
#include <Foundation/Files.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace commands;

namespace {

const QString fixtures = QStringLiteral(LW_TAVIX_TESTS "/../Fixtures/");

QString copy(Fixture &f, const QString &name)
{
    return f.file(name, readAll(fixtures + name));
}

QAction *menuItem(TabGroup *group, const QByteArray &action)
{
    for (QAction *item : group->findChildren<QAction *>())
        if (MenuItem::action(item) == action)
            return item;
    return nullptr;
}

// The page view's pixels inside a rectangle of its viewport that show the selection's blue.
int bluePixels(PdfView *view, const QRect &area)
{
    const QImage shot = view->viewport()->grab().toImage();
    int blue = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.rect().contains(x, y)) {
                const QColor c = shot.pixelColor(x, y);
                blue += c.blue() - c.red() > 40 ? 1 : 0;
            }
    return blue;
}

} // namespace

TEST(Tabs, EachTabKeepsItsOwnFocusToolbarTitleAndReportLine)
{
    Fixture f;
    TavixDocument *article = f.open(copy(f, "article.pdf"));
    TavixDocument *columns = f.open(copy(f, "two-column.pdf"));
    ASSERT_TRUE(article && columns);
    DocumentMainWindow *first = article->windows().first();
    DocumentMainWindow *second = columns->windows().first();
    TabGroup *group = TabGroup::of(first);
    ASSERT_TRUE(group);
    ASSERT_EQ(TabGroup::of(second), group);
    group->resize(900, 700);
    group->show();
    EXPECT_EQ(group->tabBar()->tabText(0), "article.pdf");
    EXPECT_EQ(group->tabBar()->tabText(1), "two-column.pdf");
    EXPECT_EQ(group->windowTitle(), "two-column.pdf[*]");

    // The report of either window lists both tabs, each with its own mode.
    const QByteArray report = WindowStateReport::text(*article->model, first);
    EXPECT_TRUE(report.startsWith("tabs 2\n")) << report.constData();
    EXPECT_TRUE(report.contains("\ntoolbar article.pdf page: ")) << report.constData();
    EXPECT_TRUE(report.contains("\ntoolbar two-column.pdf page: ")) << report.constData();

    // Focus in the front tab hides its toolbar and the group's title, not the other tab's.
    columns->model->setFocus(true);
    EXPECT_FALSE(columns->toolbar->toolbar()->isVisibleTo(second));
    EXPECT_TRUE(article->toolbar->toolbar()->isVisibleTo(first));
    EXPECT_TRUE(second->titleHidden());
    EXPECT_FALSE(first->titleHidden());
    EXPECT_EQ(group->windowTitle(), "[*]");
    group->selectNext();
    EXPECT_EQ(group->windowTitle(), "article.pdf[*]");
    EXPECT_TRUE(article->toolbar->toolbar()->isVisible());
    EXPECT_TRUE(WindowStateReport::text(*article->model, first).contains("focus false toolbar_shown true title_shown true"));
    EXPECT_TRUE(WindowStateReport::text(*columns->model, second).contains("focus true toolbar_shown false title_shown false"));

    // A dark page theme, shared by every window, darkens each tab's window and the group's bars.
    article->model->setTheme(PageTheme::dark);
    for (TavixDocument *document : {article, columns})
        EXPECT_TRUE(WindowStateReport::text(*document->model, document->windows().first()).contains("window_dark true"))
            << document->displayName().toStdString();
    EXPECT_TRUE(Appearance::isDark(group->tabBar()->palette()));
    EXPECT_TRUE(Appearance::isDark(group->menuWidget()->palette()));
    article->model->setTheme(PageTheme::normal);
    EXPECT_FALSE(Appearance::isDark(group->tabBar()->palette()));
}

TEST(Find, CtrlFFindsFromTheCurrentPageAndReturnGoesOnRound)
{
    Fixture f;
    TavixDocument *document = f.open(copy(f, "article.pdf"));
    ASSERT_TRUE(document);
    TabGroup *group = TabGroup::of(document->windows().first());
    group->resize(900, 900);
    group->show();
    QApplication::setActiveWindow(group);
    AnnotatingPDFView *view = document->model->pdfView();
    view->setFocus();
    ASSERT_TRUE(waitFor([&] { return view->pageRect(2).isValid(); }));

    // Ctrl+F reaches the document through the group's menu bar.
    QAction *find = menuItem(group, "performTextFinderAction:");
    ASSERT_TRUE(find);
    EXPECT_EQ(find->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_F));
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    FindBar *bar = FindBar::of(document->windows().first());
    ASSERT_TRUE(bar);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->field()->hasFocus());

    // "Quill" first occurs on page 3: that page comes, with the word selected and shown blue.
    QTest::keyClicks(bar->field(), "quill");
    ASSERT_TRUE(waitFor([&] { return !view->currentSelection().isEmpty() && bar->finder().isFinished(); }));
    const PdfViewSelection selected = view->currentSelection();
    ASSERT_EQ(selected.parts.size(), 1);
    EXPECT_EQ(selected.parts[0].page, 2);
    EXPECT_EQ(view->text(selected), "Quill");
    EXPECT_EQ(view->currentPage(), 2);
    EXPECT_EQ(bar->status(), "1 of 1");
    const QRect word = view->fromPage(selected.lines(document->model->pdf).first().bounds, 2).toAlignedRect();
    ASSERT_TRUE(view->viewport()->rect().contains(word.center()));
    EXPECT_GT(bluePixels(view, word), word.width() * word.height() / 3);
    EXPECT_EQ(bluePixels(view, word.translated(0, -3 * word.height())), 0);

    // From page 1: two on page 1, two on page 3, then round to the first again; Shift+Return back.
    view->goToPage(0);
    ASSERT_TRUE(waitFor([&] { return view->currentPage() == 0; }));
    bar->field()->setText("CORRECTION");
    ASSERT_TRUE(waitFor([&] { return bar->finder().isFinished() && bar->shown() == 0; }));
    QList<int> pages;
    for (int step = 0; step < 5; ++step) {
        pages << view->currentSelection().parts.value(0).page;
        EXPECT_EQ(view->text(view->currentSelection()).toLower(), "correction");
        QTest::keyClick(bar->field(), Qt::Key_Return);
    }
    EXPECT_EQ(pages, QList<int>({0, 0, 2, 2, 0}));
    EXPECT_EQ(bar->shown(), 1);
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar->shown(), 3);
    EXPECT_EQ(bar->status(), "4 of 4");

    bar->field()->setText("no such words here");
    ASSERT_TRUE(waitFor([&] { return bar->finder().isFinished(); }));
    EXPECT_EQ(bar->status(), "Not found");

    // Escape closes the bar and gives the keys back to the pages.
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(view->hasFocus());
}

TEST(Find, OccurrencesIgnoreCaseAndReadLigaturesAndLineBreaks)
{
    const struct {
        const char16_t *text, *page;
        QList<PdfTextRange> expected;
    } cases[] = {
        {u"word", u"Word, word and WORD", {{0, 4}, {6, 4}, {15, 4}}},
        {u"find", u"\uFB01nd it", {{0, 3}}},
        {u"office", u"the o\uFB03ce", {{4, 4}}},
        {u"two words", u"two\nwords", {{0, 9}}},
        {u"aa", u"aaaa", {{0, 2}, {2, 2}}},
        {u"", u"anything", {}},
        {u"none", u"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextFinder::occurrences(QString::fromUtf16(c.text), QString::fromUtf16(c.page)), c.expected)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(Find, ANewSearchOrACancelStopsTheOneUnderWay)
{
    // Many pages, one match on the last.
    QList<QByteArray> pages;
    for (int i = 0; i < 300; ++i)
        pages << (i == 299 ? "BT /F1 12 Tf 20 100 Td (needle) Tj ET" : "BT /F1 12 Tf 20 100 Td (hay) Tj ET");
    TextFinder finder(PdfDocument::fromBytes(makePdf(pages)));
    int finishes = 0;
    QObject::connect(&finder, &TextFinder::finished, [&] { ++finishes; });
    finder.search("needle", 0);
    finder.search("hay", 299);
    ASSERT_TRUE(waitFor([&] { return finder.isFinished() && finishes > 0; }));
    EXPECT_EQ(finder.text(), "hay");
    EXPECT_EQ(finder.matches().size(), 299);
    // Read from the given page on and round: page 0 comes after the last page's none.
    EXPECT_EQ(finder.matches().first().page, 0);
    EXPECT_EQ(finishes, 1);

    finder.search("needle", 0);
    finder.cancel();
    EXPECT_TRUE(finder.isFinished());
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(finder.matches().isEmpty());
    EXPECT_EQ(finishes, 1);
}
