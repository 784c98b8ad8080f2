// The split pane and the original-page pane: the toggles and their modes, the panes' layouts and
// places in the window, the menu items, and finding the sentence being read on its PDF page.

#include "App/LaunchOptions.h"
#include "Commands/CommandsTestSupport.h"
#include "Document/DocumentModel.h"
#include "ReadMode/BookSession.h"
#include "ReadMode/EngineFakes.h"
#include "Window/DocumentWindow.h"
#include "Window/PageView.h"

#include "PdfView/ViewTestSupport.h"

#include <App/MenuItem.h>
#include <Foundation/Defaults.h>
#include <Pdf/PdfViewSelection.h>
#include <TavixViewer/PageDrawing.h>

#include <QMainWindow>
#include <QSplitter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lines in Helvetica 8, 12 points apart from the top of a 200-point page, so a sentence fits a line.
QByteArray lines(const QList<QByteArray> &texts)
{
    QByteArray out;
    for (int i = 0; i < texts.size(); ++i)
        out += "BT /F1 8 Tf 10 " + QByteArray::number(180 - 12 * i) + " Td (" + texts[i] + ") Tj ET\n";
    return out;
}

struct PanesTest : ::testing::Test {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath("defaults.json")};
    std::unique_ptr<DocumentModel> model;

    PanesTest()
    {
        LaunchOptions::shared() = LaunchOptions();
        PageDrawing::setTheme(PageTheme::normal);
    }
    ~PanesTest() override { LaunchOptions::shared() = LaunchOptions(); }
    DocumentModel &open(const QByteArray &bytes)
    {
        const QString path = folder.filePath("doc.pdf");
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        model = std::make_unique<DocumentModel>(PdfDocument::open(path), path, defaults);
        return *model;
    }
    // The text each selection marks, "page:text".
    QStringList marked(const std::optional<QList<PdfViewSelection>> &selections) const
    {
        QStringList out;
        for (const PdfViewSelection &selection : selections.value_or(QList<PdfViewSelection>()))
            for (const PdfViewSelection::Part &part : selection.parts)
                out << QString::number(part.page) + u':'
                           + model->pdf.page(part.page).text().string().mid(part.range.start, part.range.length);
        return out;
    }
    // Where the selection of a sentence starts on its first page.
    int startOf(const std::optional<QList<PdfViewSelection>> &selections) const
    {
        return selections && !selections->isEmpty() ? selections->first().parts.first().range.start : -1;
    }
};

} // namespace

TEST_F(PanesTest, TheSplitPaneIsAPageModePaneWithTheWindowsLayout)
{
    DocumentModel &m = open(makePdf({textContent({"one"}), textContent({"two"}), textContent({"three"})}));
    m.setLayout(PageLayout::twoPage);
    m.pdfView()->goToPage(2);
    m.setMode(ViewMode::read);
    m.toggleSplit();
    PdfView *second = m.second();
    ASSERT_TRUE(second);
    EXPECT_EQ(m.mode(), ViewMode::page);
    EXPECT_NE(second, static_cast<PdfView *>(m.pdfView()));
    EXPECT_EQ(second->document()->pageCount(), 3);
    EXPECT_EQ(second->currentPage(), 2);
    EXPECT_EQ(second->layoutOptions().mode, PdfDisplayMode::twoUp);
    EXPECT_TRUE(second->layoutOptions().displaysAsBook);
    // A later layout reaches it too.
    m.setLayout(PageLayout::horizontal);
    EXPECT_EQ(second->layoutOptions().mode, PdfDisplayMode::singlePageContinuous);
    EXPECT_EQ(second->layoutOptions().direction, PdfDisplayDirection::horizontal);
    // A dark theme: its backdrop and its sheets.
    m.setTheme(PageTheme::dark);
    EXPECT_EQ(second->backdrop(), *PageTheme(PageTheme::dark).backdrop());
    EXPECT_EQ(m.secondSheets().theme, PageTheme::dark);
    // Closing it drops the view.
    const QPointer<PdfView> gone(second);
    m.toggleSplit();
    EXPECT_FALSE(m.second());
    EXPECT_FALSE(gone);
}

TEST_F(PanesTest, TheOriginalPaneIsOneColumnOfSinglePagesInReadMode)
{
    DocumentModel &m = open(makePdf({textContent({"one"}), textContent({"two"}), textContent({"three"})}));
    m.setLayout(PageLayout::twoPage);
    m.toggleOriginal();
    PdfView *original = m.original();
    ASSERT_TRUE(original);
    EXPECT_EQ(m.mode(), ViewMode::read);
    EXPECT_TRUE(m.session());
    const auto column = [&] {
        const PdfLayoutOptions layout = original->layoutOptions();
        return layout.mode == PdfDisplayMode::singlePageContinuous && !layout.displaysAsBook
               && layout.direction == PdfDisplayDirection::vertical;
    };
    EXPECT_TRUE(column());
    m.setLayout(PageLayout::horizontal);
    EXPECT_TRUE(column());
    m.setTheme(PageTheme::sepia);
    EXPECT_EQ(original->backdrop(), *PageTheme(PageTheme::sepia).backdrop());
    // Both panes at once; switching modes closes neither.
    m.toggleSplit();
    EXPECT_EQ(m.mode(), ViewMode::page);
    EXPECT_TRUE(m.second() && m.original());
    EXPECT_EQ(m.second()->layoutOptions().direction, PdfDisplayDirection::horizontal);
    m.setMode(ViewMode::read);
    EXPECT_TRUE(m.second() && m.original());
    m.toggleOriginal();
    EXPECT_FALSE(m.original());
    EXPECT_TRUE(m.second());
}

TEST_F(PanesTest, RotationReachesBothPanes)
{
    // Pages higher than wide (the later MediaBox wins).
    DocumentModel &m = open(makePdf({textContent({"one"}), textContent({"two"})}, {}, "/MediaBox [0 0 100 300]"));
    m.toggleSplit();
    m.toggleOriginal();
    const QList<PdfView *> views = {m.pdfView(), m.second(), m.original()};
    for (PdfView *view : views)
        ASSERT_LT(view->pageLayout().pageRect(1).width(), view->pageLayout().pageRect(1).height());
    const int edits = m.pagesEdited();
    m.rotate(1, 1);
    EXPECT_EQ(m.pagesEdited(), edits + 1);
    // The turned page is laid out wider than high in every view.
    for (PdfView *view : views)
        EXPECT_GT(view->pageLayout().pageRect(1).width(), view->pageLayout().pageRect(1).height());
}

TEST_F(PanesTest, TheWindowHostsEachPaneInItsModeWithItsMinimum)
{
    DocumentModel &m = open(makePdf({textContent({"one"}), textContent({"two"})}));
    QMainWindow main;
    auto *window = new DocumentWindow(m, &main);
    main.setCentralWidget(window);
    main.resize(1000, 800);
    main.show();

    m.toggleSplit();
    ASSERT_TRUE(window->secondPane());
    EXPECT_EQ(window->secondPane()->view(), m.second());
    EXPECT_EQ(window->pageSplit()->indexOf(window->secondPane()), 1);
    EXPECT_EQ(window->secondPane()->minimumHeight(), 120);
    EXPECT_EQ(window->secondPane()->accessibleName(), "Second pane");
    EXPECT_TRUE(m.second()->isVisibleTo(window));

    m.toggleOriginal();
    ASSERT_TRUE(window->readSplit() && window->originalPane());
    EXPECT_EQ(window->readSplit()->indexOf(window->originalPane()), 1);
    EXPECT_EQ(window->originalPane()->minimumWidth(), 220);
    EXPECT_EQ(window->originalPane()->accessibleName(), "Original page");
    EXPECT_TRUE(m.original()->isVisibleTo(window));
    EXPECT_FALSE(m.second()->isVisibleTo(window));

    // Back in page mode the original page waits outside the window, kept with its place.
    const QPointer<PdfView> original(m.original());
    m.setMode(ViewMode::page);
    EXPECT_FALSE(window->readSplit());
    ASSERT_TRUE(original);
    EXPECT_FALSE(original->parent());
    EXPECT_TRUE(m.second()->isVisibleTo(window));
    m.setMode(ViewMode::read);
    ASSERT_TRUE(window->originalPane());
    EXPECT_EQ(window->originalPane()->view(), original.data());

    // Closing a pane takes its host away.
    m.toggleOriginal();
    EXPECT_FALSE(window->originalPane());
    EXPECT_FALSE(original);
    m.toggleSplit();
    EXPECT_FALSE(window->secondPane());
    EXPECT_EQ(window->pageSplit()->count(), 1);
    delete main.takeCentralWidget();
}

TEST_F(PanesTest, TheMenuItemsToggleAndCheckInTheirModes)
{
    commands::Fixture f;
    // The books that arrive read with an engine of the test's own.
    VirtualClock clock;
    EngineRig reading{clock, f.defaults};
    ReadEngine::setShared(&reading.engine);
    const std::shared_ptr<void> shared(nullptr, [&f](void *) {
        for (Document *document : f.controller.documents())
            document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ReadEngine::setShared(nullptr);
    });
    TavixDocument *document = f.open(f.file("two.pdf", commands::lettered(2)));
    ASSERT_TRUE(document);
    DocumentModel &m = *document->model;
    const auto validated = [&](const char *action) {
        QObject holder;
        QAction *item = MenuItem::make(&holder, QStringLiteral("Untitled"), action, {}, 0);
        const bool enabled = document->validate(item);
        return std::pair(enabled, item->isChecked());
    };
    const auto perform = [&](const char *action) {
        QObject holder;
        QAction *item = MenuItem::make(&holder, QStringLiteral("Untitled"), action, {}, 0);
        ASSERT_TRUE(document->respondsTo(action));
        document->perform(action, item);
    };
    EXPECT_EQ(validated("toggleSplit:"), std::pair(true, false));
    perform("toggleSplit:");
    EXPECT_TRUE(m.second());
    EXPECT_EQ(validated("toggleSplit:"), std::pair(true, true));
    EXPECT_EQ(validated("toggleOriginal:"), std::pair(true, false));
    perform("toggleOriginal:");
    EXPECT_TRUE(m.original());
    EXPECT_EQ(validated("toggleOriginal:"), std::pair(true, true));
    // Each is checked only in its own mode.
    EXPECT_EQ(validated("toggleSplit:"), std::pair(true, false));
    m.setMode(ViewMode::page);
    EXPECT_EQ(validated("toggleOriginal:"), std::pair(true, false));
    EXPECT_EQ(validated("toggleSplit:"), std::pair(true, true));

    // "--split" and "--original" open both panes in the first window made, and in no later one.
    LaunchOptions::shared().split = LaunchOptions::shared().original = true;
    TavixDocument *first = f.open(f.file("first.pdf", commands::lettered(2)));
    TavixDocument *later = f.open(f.file("later.pdf", commands::lettered(2)));
    ASSERT_TRUE(first && later);
    EXPECT_TRUE(first->model->second() && first->model->original());
    EXPECT_EQ(first->model->mode(), ViewMode::read);
    EXPECT_FALSE(later->model->second() || later->model->original());
    EXPECT_FALSE(LaunchOptions::shared().split || LaunchOptions::shared().original);
}

TEST_F(PanesTest, KeyedTextsAreKeptForFourPagesUntilAnEdit)
{
    DocumentModel &m = open(makePdf({lines({"Page one"}), lines({"Page two"}), lines({"Page three"}),
                                     lines({"Page four"}), lines({"Page five"})}));
    const KeyedText *first = m.keyedText(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(QString::fromUcs4(first->keys.constData(), first->keys.size()), "pageone");
    EXPECT_EQ(m.keyedText(0), first);
    EXPECT_FALSE(m.keyedText(5));
    EXPECT_FALSE(m.keyedText(-1));
    for (int page : {1, 2, 3})
        m.keyedText(page);
    // A fifth page empties the cache first; what it held is keyed again when asked.
    const KeyedText *fifth = m.keyedText(4);
    ASSERT_TRUE(fifth);
    EXPECT_EQ(QString::fromUcs4(fifth->keys.constData(), fifth->keys.size()), "pagefive");
    EXPECT_EQ(m.keyedText(4), fifth);
}

TEST_F(PanesTest, SentencesAreFoundWhereTheReaderIs)
{
    const QByteArray fox = "The quick brown fox jumps.";
    // A mark runs from the first letter to the last, without the full stop.
    const QString foxMark = u"0:The quick brown fox jumps"_qs;
    DocumentModel &m = open(makePdf({lines({fox, fox, fox}), lines({"Some other words here.", "Bells ring at noon over"}),
                                     lines({"the old harbour town.", "Then the old harbour town."})}));
    const QString page0 = m.pdf.page(0).text().string();
    const int line2 = int(page0.indexOf(u"The quick", 1)), line3 = int(page0.lastIndexOf(u"The quick"));
    ASSERT_GT(line2, 0);
    ASSERT_GT(line3, line2);

    struct Row {
        const char *what;
        PageSentence sentence;
        QStringList marks;
        int start; // of the first mark, -1 for none
    };
    const QList<Row> rows = {
        {"first", {0, 0, fox}, {foxMark}, 0},
        // The same words again are the next line, not the first.
        {"repeated forward", {1, 0, fox}, {foxMark}, line2},
        {"and again", {2, 0, fox}, {foxMark}, line3},
        // A step back: found where it was found before, not at an earlier place.
        {"step back", {1, 0, fox}, {foxMark}, line2},
        {"the same again", {1, 0, fox}, {foxMark}, line2},
        // Over the page break: both pages.
        {"over the break", {3, 1, "Bells ring at noon over the old harbour town."},
         {"1:Bells ring at noon over", "2:the old harbour town"}, -2},
        // The next sentence is looked for after the part on the next page.
        {"after the break", {4, 2, "The old harbour town."}, {"2:the old harbour town"}, -3},
        // Too short, not there, a page the PDF does not have: nothing.
        {"too short", {5, 2, "Then."}, {}, -1},
        {"not on the page", {6, 2, "A sentence that is nowhere to be read."}, {}, -1},
        {"no such page", {7, 9, fox}, {}, -1},
    };
    const int afterBreak = int(m.pdf.page(2).text().string().indexOf(u"the old harbour town", 5));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<QList<PdfViewSelection>> found = m.originalSelections(row.sentence);
        EXPECT_EQ(marked(found), row.marks);
        if (row.start >= -1)
            EXPECT_EQ(startOf(found), row.start);
        if (row.start == -3)
            EXPECT_EQ(startOf(found), afterBreak);
        if (row.marks.isEmpty())
            EXPECT_FALSE(found);
    }
    ASSERT_GT(afterBreak, 5);

    // After an edit the places found are forgotten: the second sentence is looked for from the top.
    EXPECT_EQ(startOf(m.originalSelections({1, 0, fox})), line2);
    m.rotate(0, 1);
    EXPECT_EQ(startOf(m.originalSelections({1, 0, fox})), 0);
    EXPECT_EQ(startOf(m.originalSelections({2, 0, fox})), line2);
}
