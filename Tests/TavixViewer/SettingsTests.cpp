/*
 * Checks how the viewer's choices are named, stored and put on a page view, how the sheets behind
 * missing tiles are coloured, and what the process probe reports. Store gives a storage test its
 * own defaults file, so values can be read back through Defaults or straight from the JSON.
 * HeldView blocks page drawing behind a latch, which leaves only the sheets to be seen; PageSheets
 * paints them, and a pixel of the grabbed viewport tells their colour. The last test measures the
 * running test process itself.
 */
#include "ThemedTestSupport.h"

#include <Foundation/Defaults.h>
#include <PdfView/PdfView.h>
#include <TavixViewer/PageSheets.h>
#include <TavixViewer/ProcessProbe.h>
#include <TavixViewer/ViewerSettings.h>

#include <QFile>
#include <QJsonDocument>
#include <QPalette>
#include <QTemporaryDir>

#include <cstring>
#include <latch>
#include <memory>

#include <gtest/gtest.h>

namespace {

// A defaults store over its own file in a temporary folder.
struct Store {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    // Parses the file itself rather than asking Defaults, so a test sees what reached the disk and
    // with which JSON type. A file that cannot be opened gives an empty object.
    QJsonObject written() const
    {
        QFile file(defaults.filePath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
};

} // namespace

TEST(PageLayout, CasesCarryTheirNamesAndDisplaySettings)
{
    struct Case {
        PageLayout layout;
        const char *raw, *name;
        PdfDisplayMode mode;
        PdfDisplayDirection direction;
        bool book;
    };
    const Case cases[] = {
        {PageLayout::continuous, "continuous", "Continuous", PdfDisplayMode::singlePageContinuous, PdfDisplayDirection::vertical, false},
        {PageLayout::horizontal, "horizontal", "Horizontal Scroll", PdfDisplayMode::singlePageContinuous, PdfDisplayDirection::horizontal, false},
        {PageLayout::twoPageContinuous, "twoPageContinuous", "Two Pages, Continuous", PdfDisplayMode::twoUpContinuous, PdfDisplayDirection::vertical, true},
        {PageLayout::single, "single", "Single Page", PdfDisplayMode::singlePage, PdfDisplayDirection::vertical, false},
        {PageLayout::twoPage, "twoPage", "Two Pages", PdfDisplayMode::twoUp, PdfDisplayDirection::vertical, true},
    };
    QList<PageLayout> order;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        order << c.layout;
        EXPECT_EQ(c.layout.rawValue(), QLatin1String(c.raw));
        EXPECT_EQ(c.layout.id(), QLatin1String(c.raw));
        EXPECT_EQ(c.layout.name(), QLatin1String(c.name));
        EXPECT_EQ(c.layout.displayMode(), c.mode);
        EXPECT_EQ(c.layout.direction(), c.direction);
        EXPECT_EQ(c.layout.displaysAsBook(), c.book);
        EXPECT_EQ(PageLayout::fromRawValue(QLatin1String(c.raw)), c.layout);
        // Only the raw value leads back to a layout. The display name must be refused even where
        // just a capital differs, as in Continuous and continuous.
        EXPECT_EQ(PageLayout::fromRawValue(QLatin1String(c.name)), std::nullopt);
    }
    EXPECT_EQ(PageLayout::allCases(), order);
    EXPECT_EQ(PageLayout::fromRawValue(QStringLiteral("Continuous")), std::nullopt);
    EXPECT_EQ(PageLayout::fromRawValue(QString()), std::nullopt);
}

// A value of the wrong type or spelling counts as missing and gives the default. The string
// "false" and the number 0 are not converted to a boolean, so keepPhotos stays true for both.
TEST(ViewerSettings, LoadReadsOnlyExactRawValuesAndBooleans)
{
    struct Case {
        const char *what;
        QJsonObject stored;
        ViewerSettings expected;
    };
    const Case cases[] = {
        {"empty", {}, {PageLayout::continuous, PageTheme::auto_, true}},
        {"display name of a layout", {{"viewer.layout", "Continuous"}}, {PageLayout::continuous, PageTheme::auto_, true}},
        {"another display name", {{"viewer.layout", "Two Pages"}}, {PageLayout::continuous, PageTheme::auto_, true}},
        {"raw layout", {{"viewer.layout", "twoPageContinuous"}}, {PageLayout::twoPageContinuous, PageTheme::auto_, true}},
        {"layout not a string", {{"viewer.layout", 3}}, {PageLayout::continuous, PageTheme::auto_, true}},
        {"theme display name", {{"viewer.pageTheme", "Sepia"}}, {PageLayout::continuous, PageTheme::auto_, true}},
        {"raw theme", {{"viewer.pageTheme", "sepia"}}, {PageLayout::continuous, PageTheme::sepia, true}},
        {"keepPhotos false", {{"viewer.keepPhotos", false}}, {PageLayout::continuous, PageTheme::auto_, false}},
        {"keepPhotos as a string", {{"viewer.keepPhotos", "false"}}, {PageLayout::continuous, PageTheme::auto_, true}},
        {"keepPhotos as a number", {{"viewer.keepPhotos", 0}}, {PageLayout::continuous, PageTheme::auto_, true}},
        {"all three", {{"viewer.layout", "single"}, {"viewer.pageTheme", "black"}, {"viewer.keepPhotos", false}},
         {PageLayout::single, PageTheme::black, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store store;
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
            store.defaults.set(it.key(), it.value());
        EXPECT_EQ(ViewerSettings::load(store.defaults), c.expected);
    }
}

TEST(ViewerSettings, SaveWritesAllThreeKeysTypedAndLoadsBack)
{
    Store store;
    QStringList order;
    QObject::connect(&store.defaults, &Defaults::changed, [&](const QString &key) { order << key; });
    const ViewerSettings settings{PageLayout::twoPage, PageTheme::midnight, false};
    settings.save(store.defaults);
    EXPECT_EQ(order, (QStringList{"viewer.layout", "viewer.pageTheme", "viewer.keepPhotos"}));
    const QJsonObject written = store.written();
    EXPECT_EQ(written.value("viewer.layout"), QJsonValue("twoPage"));
    EXPECT_EQ(written.value("viewer.pageTheme"), QJsonValue("midnight"));
    EXPECT_EQ(written.value("viewer.keepPhotos"), QJsonValue(false));
    // A second Defaults over the same file takes the place of a later start of the program, so the
    // round trip does not lean on what the first store holds in memory.
    EXPECT_EQ(ViewerSettings::load(Defaults(store.defaults.filePath())), settings);

    // The defaults themselves are written too, so a later default cannot change what was chosen.
    ViewerSettings().save(store.defaults);
    // false was stored above, so true here shows that saving a default value replaces an older one
    // instead of being skipped.
    EXPECT_EQ(store.written().value("viewer.keepPhotos"), QJsonValue(true));
    EXPECT_EQ(store.written().value("viewer.pageTheme"), QJsonValue("auto"));
}

TEST(ViewerSettings, ApplySetsTheLayoutAndTheDrawnThemesBackdrop)
{
    PdfView view;
    // Taken before the first apply, because the themes without a backdrop of their own, normal and
    // auto_ here, must give the palette's window colour.
    const QColor window = view.palette().color(QPalette::Window);
    struct Case {
        PageLayout layout;
        PageTheme drawn;
        PdfLayoutOptions options;
        QColor backdrop;
    };
    const auto options = [](PdfDisplayMode mode, PdfDisplayDirection direction, bool book) {
        PdfLayoutOptions o;
        o.mode = mode;
        o.direction = direction;
        o.displaysAsBook = book;
        return o;
    };
    const Case cases[] = {
        {PageLayout::horizontal, PageTheme::dusk,
         options(PdfDisplayMode::singlePageContinuous, PdfDisplayDirection::horizontal, false), PageTheme(PageTheme::dusk).backdrop().value()},
        {PageLayout::twoPage, PageTheme::normal, options(PdfDisplayMode::twoUp, PdfDisplayDirection::vertical, true), window},
        {PageLayout::twoPageContinuous, PageTheme::auto_,
         options(PdfDisplayMode::twoUpContinuous, PdfDisplayDirection::vertical, true), window},
        {PageLayout::single, PageTheme::black, options(PdfDisplayMode::singlePage, PdfDisplayDirection::vertical, false),
         PageTheme(PageTheme::black).backdrop().value()},
        {PageLayout::continuous, PageTheme::sepia,
         options(PdfDisplayMode::singlePageContinuous, PdfDisplayDirection::vertical, false), PageTheme(PageTheme::sepia).backdrop().value()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout.rawValue().toStdString());
        // The stored theme is dark in each case while another is passed as drawn, so the backdrop
        // can only match if apply goes by its second argument. One view serves all cases, so the
        // dusk backdrop must also give way when normal follows it.
        ViewerSettings{c.layout, PageTheme::dark, true}.apply(view, c.drawn);
        EXPECT_EQ(view.layoutOptions(), c.options);
        EXPECT_EQ(view.backdrop(), c.backdrop);
    }
    // Dusk's backdrop is (0.0715, 0.0605, 0.0495).
    EXPECT_EQ(PageTheme(PageTheme::dusk).backdrop(), QColor::fromRgbF(0.0715f, 0.0605f, 0.0495f));
}

namespace {

// A page view whose draw hook holds every drawing until the test lets go, so that the page sheets
// show where tiles are missing.
struct HeldView {
    // Shared with the draw hook, which holds its own reference, so a drawing that is still waiting
    // or returning does not touch a latch that went away with this object.
    std::shared_ptr<std::latch> gate = std::make_shared<std::latch>(1);
    PdfView view;
    HeldView(const PdfDocument &document)
    {
        view.setFrameShape(QFrame::NoFrame);
        view.resize(500, 400);
        // Set before the document and before show, so that no page is drawn ahead of the gate.
        view.setDrawHook([gate = gate](QPainter &painter, const PdfPageDrawing &drawing) {
            gate->wait();
            drawing.drawPlain(painter);
        });
        view.setDocument(document);
        view.show();
    }
    // The body runs before the members are destroyed, so held drawings are let go while the view
    // still exists. Without it they would wait for ever.
    ~HeldView() { gate->count_down(); }
    // The colour in the middle of the shown part of the first page shown.
    QColor sheet()
    {
        const QImage shown = view.viewport()->grab().toImage();
        const int page = view.visiblePages().value(0, -1);
        // A page may reach past the viewport, so its rectangle is cut to the grabbed image before
        // the centre is taken. With no page shown the colour is invalid, which near refuses.
        return page < 0 ? QColor() : shown.pixelColor(view.pageRect(page).intersected(shown.rect()).center().toPoint());
    }
};

// Within one step of eight bits per channel.
::testing::AssertionResult near(QColor got, double r, double g, double b)
{
    // Both colours are compared as bytes: 0.11 becomes 28, so 27 to 29 pass.
    const QColor want = QColor::fromRgbF(float(r), float(g), float(b));
    if (got.isValid() && std::abs(got.red() - want.red()) <= 1 && std::abs(got.green() - want.green()) <= 1
        && std::abs(got.blue() - want.blue()) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.name().toStdString() << " is not " << want.name().toStdString();
}

} // namespace

TEST(PageSheets, DarkSheetsShowWhereTilesAreMissingAndNoneCountsWhite)
{
    HeldView held(openFixture("article.pdf"));
    PageSheets sheets;
    sheets.theme = PageTheme::dark;
    // Count holds the sheets laid out and, of those, the white ones.
    EXPECT_EQ(sheets.count(held.view), (PageSheets::Count{3, 3})) << "before painting every sheet is white";
    sheets.paint(held.view);
    EXPECT_TRUE(near(held.sheet(), 0.11, 0.11, 0.12));
    EXPECT_EQ(sheets.count(held.view), (PageSheets::Count{3, 0}));
}

TEST(PageSheets, SepiaSurvivesANewDocumentALayoutAndAZoom)
{
    HeldView held(openFixture("article.pdf"));
    PageSheets sheets;
    sheets.theme = PageTheme::sepia;
    sheets.paint(held.view);
    EXPECT_TRUE(near(held.sheet(), 0.98, 0.93, 0.82));
    // paint is not called again from here on, so the colour has to last through the new document,
    // the layout and the zoom by itself.
    held.view.setDocument(openFixture("labels-outline.pdf"));
    EXPECT_TRUE(near(held.sheet(), 0.98, 0.93, 0.82)) << "after a new document";
    ViewerSettings{PageLayout::twoPage, PageTheme::sepia, true}.apply(held.view, PageTheme::sepia);
    // Page 2 is the third page. A book layout leaves the first page alone, so the second and third
    // share a spread and the count below is 2.
    held.view.goToPage(2);
    EXPECT_TRUE(near(held.sheet(), 0.98, 0.93, 0.82)) << "after a new layout";
    held.view.zoomIn();
    EXPECT_TRUE(near(held.sheet(), 0.98, 0.93, 0.82)) << "after a zoom";
    // Of seven pages, the spread of the second and third is laid out.
    EXPECT_EQ(sheets.count(held.view), (PageSheets::Count{2, 0}));
}

TEST(PageSheets, NormalSheetsStayWhiteAndCountAsWhite)
{
    HeldView held(openFixture("article.pdf"));
    PageSheets sheets;
    // Dark is painted first, so normal has to bring white back and not merely leave a fresh view
    // untouched.
    sheets.theme = PageTheme::dark;
    sheets.paint(held.view);
    sheets.theme = PageTheme::normal;
    sheets.paint(held.view);
    EXPECT_TRUE(near(held.sheet(), 1, 1, 1));
    EXPECT_EQ(sheets.count(held.view), (PageSheets::Count{3, 3}));
    // A view without a document has no sheets.
    PdfView empty;
    EXPECT_EQ(sheets.count(empty), (PageSheets::Count{0, 0}));
}

TEST(ProcessProbe, MeasuresThisProcess)
{
    const double since = ProcessProbe::sinceLaunch();
    timespec boot{};
    // The time since boot is an upper bound, since no process is older than the system it runs on.
    // It is read after sinceLaunch, so the delay between the two readings cannot break the check.
    ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &boot), 0);
    EXPECT_GT(since, 0);
    EXPECT_LT(since, double(boot.tv_sec) + boot.tv_nsec / 1e9);

    const double before = ProcessProbe::footprintMB();
    ASSERT_GT(before, 0);
    // 100 MiB. The check asks for a growth of only 95, which leaves room for other memory given
    // back between the two readings.
    constexpr size_t size = size_t(100) << 20;
    auto block = std::make_unique<char[]>(size);
    std::memset(block.get(), 1, size); // touched, so the pages are really held
    const double after = ProcessProbe::footprintMB();
    EXPECT_GE(after - before, 95) << before << " MiB before, " << after << " after";
    // Reading the block after the second measurement keeps its filling from being optimised away.
    EXPECT_EQ(block[size - 1], 1);
}
