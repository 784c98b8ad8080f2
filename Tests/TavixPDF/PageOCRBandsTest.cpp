// Whole-page recognition over a scripted recognizer that reads an "ink page": the band re-reads,
// the splitting of lines at gutters, straightening, and what a stalled watch leaves.

#include "ScriptedRecognizer.h"

#include <TavixPDF/PageOCR.h>

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Pages are 1024 pixels square and 512 units: every box comes out exact.
constexpr int pixels = 1024;
constexpr double units = 512;

QStringList texts(const QList<TextSegment> &segments)
{
    QStringList out;
    for (const TextSegment &s : segments)
        out.append(s.text);
    return out;
}

const TextSegment *find(const QList<TextSegment> &segments, const QString &text)
{
    for (const TextSegment &s : segments) {
        if (s.text == text)
            return &s;
    }
    return nullptr;
}

bool isWholePage(const QImage &image)
{
    return image.width() == pixels && image.height() == pixels;
}

// One column of lines, 24 pixels tall, one every 90 pixels from y = 100.
QList<InkLine> oneColumn(int rows, double left = 64, double right = 960)
{
    QList<InkLine> lines;
    for (int r = 0; r < rows; ++r)
        lines.append({QStringLiteral("line %1").arg(r), QRectF(left, 100 + 90 * r, right - left, 24)});
    return lines;
}

// Two columns of ten rows: x 64…448 and 576…960 pixels; the gutter lies at 256 units.
QList<InkLine> twoColumns()
{
    QList<InkLine> lines;
    for (int r = 0; r < 10; ++r) {
        lines.append({QStringLiteral("left %1").arg(r), QRectF(64, 100 + 80 * r, 384, 24)});
        lines.append({QStringLiteral("right %1").arg(r), QRectF(576, 100 + 80 * r, 384, 24)});
    }
    return lines;
}

// Reads the ink, then lets the script change what a picture of the whole page shows.
ScriptedRecognizer::Script ink(const QList<InkLine> &lines, std::function<void(const QImage &, QList<Ocr::Line> &)> change = {})
{
    return [lines, change](const QImage &image) {
        Ocr::Recognition r = readInk(image, lines);
        if (change)
            change(image, r.lines);
        return r;
    };
}

void removeText(QList<Ocr::Line> &lines, const QString &text)
{
    lines.removeIf([&](const Ocr::Line &l) { return l.text == text; });
}

// Replaces two lines by one line over both, when both are in view.
void merge(QList<Ocr::Line> &lines, const QString &a, const QString &b)
{
    const auto ia = std::find_if(lines.begin(), lines.end(), [&](const Ocr::Line &l) { return l.text == a; });
    const auto ib = std::find_if(lines.begin(), lines.end(), [&](const Ocr::Line &l) { return l.text == b; });
    if (ia == lines.end() || ib == lines.end())
        return;
    Ocr::Line joined = *ia;
    joined.text = a + QLatin1Char(' ') + b;
    const double right = ib->box.x + ib->box.width;
    joined.box.width = right - ia->box.x;
    joined.bottomRight = ib->bottomRight;
    lines.erase(ib);
    lines.erase(std::find_if(lines.begin(), lines.end(), [&](const Ocr::Line &l) { return l.text == a; }));
    lines.append(joined);
}

class PageOCRBands : public testing::Test {
protected:
    QList<TextSegment> recognise(const QList<InkLine> &lines, ScriptedRecognizer::Script script, bool straight = true)
    {
        PageOCR::resetForTesting(nullptr, following(script));
        return PageOCR::lines(inkPage({pixels, pixels}, lines), units, units, straight);
    }
};

TEST_F(PageOCRBands, BandsFindWhatTheWholePageMissedOnce)
{
    const QList<InkLine> lines = oneColumn(9);
    const struct {
        const char *name;
        std::function<void(const QImage &, QList<Ocr::Line> &)> change;
    } cases[] = {
        {"one line missed", [](const QImage &image, QList<Ocr::Line> &found) { if (isWholePage(image)) removeText(found, "line 4"); }},
        {"nothing seen on the whole page", [](const QImage &image, QList<Ocr::Line> &found) { if (isWholePage(image)) found.clear(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TextSegment> found = recognise(lines, ink(lines, c.change));
        EXPECT_EQ(texts(found), (QStringList{"line 0", "line 1", "line 2", "line 3", "line 4", "line 5", "line 6", "line 7", "line 8"}));
        const TextSegment *four = find(found, "line 4");
        ASSERT_TRUE(four);
        EXPECT_EQ(four->box, (Box{32, 230, 448, 12}));
    }
}

TEST_F(PageOCRBands, AWholeBandLineReplacesFragmentsLessThanHalfItsWidth)
{
    QList<InkLine> lines = oneColumn(6);
    lines[2].text = QStringLiteral("Harbour Log");
    const auto fragments = [](double split, double gap) {
        return [=](const QImage &image, QList<Ocr::Line> &found) {
            if (!isWholePage(image))
                return;
            removeText(found, "Harbour Log");
            found.append(lineAt("Harbour", QRectF(64, 280, split - 64, 24), image.size()));
            found.append(lineAt("Log", QRectF(split + gap, 280, 960 - split - gap, 24), image.size()));
        };
    };
    // 896 pixels wide: fragments of 440 are less than half, fragments of exactly half are not.
    const QList<TextSegment> replaced = recognise(lines, ink(lines, fragments(504, 16)));
    EXPECT_TRUE(find(replaced, "Harbour Log"));
    EXPECT_FALSE(find(replaced, "Harbour"));
    EXPECT_FALSE(find(replaced, "Log"));

    const QList<TextSegment> kept = recognise(lines, ink(lines, fragments(512, 0)));
    EXPECT_FALSE(find(kept, "Harbour Log"));
    EXPECT_TRUE(find(kept, "Harbour"));
    EXPECT_TRUE(find(kept, "Log"));
}

TEST_F(PageOCRBands, ALineAcrossAGutterGivesWayToItsPiecesFromTheBands)
{
    const QList<InkLine> lines = twoColumns();
    const QList<TextSegment> found = recognise(lines, ink(lines, [](const QImage &image, QList<Ocr::Line> &seen) {
        if (isWholePage(image))
            merge(seen, "left 5", "right 5");
    }));
    EXPECT_FALSE(find(found, "left 5 right 5"));
    ASSERT_TRUE(find(found, "left 5"));
    ASSERT_TRUE(find(found, "right 5"));
    QStringList expected;
    for (const char *side : {"left", "right"})
        for (int r = 0; r < 10; ++r)
            expected.append(QStringLiteral("%1 %2").arg(QLatin1String(side)).arg(r));
    EXPECT_EQ(texts(found), expected) << "column by column";
}

TEST_F(PageOCRBands, ALineThatStillSpansAGutterIsReadSideBySide)
{
    const auto alwaysMerged = [](const QList<InkLine> &lines) {
        return ink(lines, [](const QImage &, QList<Ocr::Line> &seen) { merge(seen, "left 5", "right 5"); });
    };
    const QList<InkLine> apart = twoColumns();
    const QList<TextSegment> split = recognise(apart, alwaysMerged(apart));
    EXPECT_FALSE(find(split, "left 5 right 5"));
    ASSERT_TRUE(find(split, "left 5"));
    EXPECT_EQ(find(split, "left 5")->box, (Box{32, 250, 192, 12}));
    ASSERT_TRUE(find(split, "right 5"));
    EXPECT_EQ(find(split, "right 5")->box.x, 288);

    // Pieces that both come within 2 units of the gutter (at 256): the split is refused.
    QList<InkLine> close = twoColumns();
    close[10].rect = QRectF(64, 500, 510 - 64, 24);  // left 5 ends at 255
    close[11].rect = QRectF(514, 500, 960 - 514, 24); // right 5 starts at 257
    const QList<TextSegment> refused = recognise(close, alwaysMerged(close));
    EXPECT_TRUE(find(refused, "left 5 right 5"));
    EXPECT_FALSE(find(refused, "left 5"));
    EXPECT_FALSE(find(refused, "right 5"));
    EXPECT_TRUE(find(refused, "left 4")) << "a line spanning a gutter removes nothing";
}

TEST_F(PageOCRBands, AFragmentWithinAMuchWiderLineOfItsRowGoes)
{
    const QList<InkLine> lines = oneColumn(4);
    const QList<TextSegment> found = recognise(lines, ink(lines, [](const QImage &image, QList<Ocr::Line> &seen) {
        if (isWholePage(image))
            seen.append(lineAt("echo", QRectF(300, 190, 100, 20), image.size()));
    }));
    EXPECT_EQ(texts(found), (QStringList{"line 0", "line 1", "line 2", "line 3"}));
}

TEST_F(PageOCRBands, ALeaningPageIsStraightenedAndItsBoxesTurnedBack)
{
    QList<InkLine> lines;
    const char *words[] = {"The harbour master keeps a log", "Wind from the west raised the water",
                           "Boats left at dawn and came back", "The gauge was read every hour"};
    for (int r = 0; r < 4; ++r)
        lines.append({QLatin1String(words[r]), QRectF(128, 200 + 150 * r, 768, 32)});
    const double angle = 1 * M_PI / 180;
    PageOCR::resetForTesting(nullptr, following(ink(lines)));
    const QImage tilted = inkPage({pixels, pixels}, lines, angle);

    const QList<TextSegment> upright = PageOCR::lines(tilted, units, units, true);
    ASSERT_EQ(texts(upright), (QStringList{words[0], words[1], words[2], words[3]}));
    for (int r = 0; r < 4; ++r) {
        const QRectF want(lines[r].rect.x() / 2, lines[r].rect.y() / 2, lines[r].rect.width() / 2, lines[r].rect.height() / 2);
        EXPECT_NEAR(upright[r].box.x, want.x(), 1.5);
        EXPECT_NEAR(upright[r].box.y, want.y(), 1.5);
        EXPECT_NEAR(upright[r].box.width, want.width(), 2);
        EXPECT_NEAR(upright[r].box.height, want.height(), 1.5);
    }

    // As scanned: the same boxes with their centres turned with the page.
    const QList<TextSegment> scanned = PageOCR::lines(tilted, units, units, false);
    ASSERT_EQ(texts(scanned), texts(upright));
    for (int r = 0; r < 4; ++r) {
        const double dx = lines[r].rect.center().x() / 2 - 256;
        const double dy = 256 - lines[r].rect.center().y() / 2;
        EXPECT_NEAR(scanned[r].box.x + scanned[r].box.width / 2, 256 + std::cos(angle) * dx - std::sin(angle) * dy, 1.5);
        EXPECT_NEAR(scanned[r].box.y + scanned[r].box.height / 2, 256 - (std::sin(angle) * dx + std::cos(angle) * dy), 1.5);
        EXPECT_EQ(scanned[r].box.width, upright[r].box.width);
    }
}

TEST_F(PageOCRBands, StraightensOnlyWhenTheMedianSlantOfLongLinesPassesALimit)
{
    const auto slanted = [](const QList<double> &slants, int characters) {
        return [=](const QImage &image) {
            Ocr::Recognition r{Ocr::Recognition::Status::recognized, {}};
            for (int i = 0; i < slants.size(); ++i)
                r.lines.append(lineAt(QString(characters, QLatin1Char('x')), QRectF(64, 100 + 100 * i, 800, 24), image.size(), slants[i]));
            return r;
        };
    };
    const double limit = 0.15 * M_PI / 180;
    const struct {
        const char *name;
        QList<double> slants;
        int characters;
        bool turned;
    } cases[] = {
        {"leaning lines of 19 characters", {0.05, 0.05, 0.05}, 19, false},
        {"leaning long lines", {0.05, 0.05, 0.05}, 20, true},
        {"leaning the other way", {-0.05, -0.05, -0.05}, 20, true},
        {"just under the limit", {limit * 0.99, limit * 0.99, limit * 0.99}, 20, false},
        {"just over the limit", {limit * 1.01, limit * 1.01, limit * 1.01}, 20, true},
        {"even count: the upper middle leans", {0, 0, 0.05, 0.05}, 20, true},
        {"even count: the upper middle is level", {0, 0, 0, 0.05}, 20, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int wholePageReads = 0;
        const auto script = slanted(c.slants, c.characters);
        PageOCR::resetForTesting(nullptr, following([&](const QImage &image) {
                                     wholePageReads += isWholePage(image);
                                     return script(image);
                                 }));
        QImage blank(pixels, pixels, QImage::Format_RGB32);
        blank.fill(Qt::white);
        PageOCR::lines(blank, units, units, true);
        // A straightened page is read whole twice: before and after turning.
        EXPECT_EQ(wholePageReads, c.turned ? 2 : 1);
    }
}

TEST_F(PageOCRBands, AfterTheWatchStallsEveryPageIsEmptyAndCountsNineLosses)
{
    const QList<InkLine> lines = oneColumn(3);
    PageOCR::resetForTesting(nullptr, following([](const QImage &) -> Ocr::Recognition {
                                 ADD_FAILURE() << "nothing is recognised once stalled";
                                 return {};
                             }));
    PageOCR::watch()->setStalled();
    PageOCR::Tally tally;
    EXPECT_TRUE(PageOCR::lines(inkPage({pixels, pixels}, lines), units, units, true).isEmpty());
    EXPECT_TRUE(PageOCR::lines(inkPage({pixels, pixels}, lines), units, units, false).isEmpty());
    EXPECT_EQ(PageOCR::lost(), 18);
    EXPECT_EQ(tally.lost(), 18);
}

} // namespace
