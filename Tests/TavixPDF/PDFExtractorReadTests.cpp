// Reading whole documents: pages kept, image-only pages, locked files and reopening the file.

#include "PageTextSupport.h"
#include "TestChild.h"

#include <Pdf/PdfPage.h>
#include <TavixPDF/PDFExtractor.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/inotify.h>
#include <unistd.h>

using namespace PageTextPdf;

namespace {

// `count` letters "a" shown by one TJ near the foot of the page, each 0.3 em from the next, so the
// engine reads a space between every two; `last` ends the run.
QByteArray spacedRun(int count, const QByteArray &last = {})
{
    QByteArray items;
    for (int i = 0; i < count; ++i)
        items += "(a) -300 ";
    return "BT /F1 1 Tf 20 20 Td [" + items + "(" + last + ")] TJ ET\n";
}

PDFExtractor::Result readPages(const QList<Page> &pages, const QList<QByteArray> &objects = {})
{
    return PDFExtractor::read(open(pages, objects), nullptr, std::nullopt, PDFExtractor::pagesPerOpening, {});
}

QString firstText(const PageInput &page) { return page.segments.isEmpty() ? QString() : page.segments.first().text; }

QByteArray labelledPages(const QByteArray &label, int count)
{
    QList<Page> pages;
    for (int i = 0; i < count; ++i)
        pages.append({text("F1", 12, 72, 700, label + " " + QByteArray::number(i))});
    return make(pages);
}

void writeReplacing(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + ".new";
    QFile f(temporary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(temporary, path));
}

} // namespace

TEST(PDFExtractorRead, PagesInOrderWithCropSizes)
{
    const auto result = PDFExtractor::read(fixture("object-streams.pdf"), nullptr);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->pages.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(result->pages[i].index, i);
        EXPECT_EQ(result->pages[i].width, 612);
        EXPECT_EQ(result->pages[i].height, 792);
    }
    EXPECT_EQ(firstText(result->pages[3]), "Chapter One");
    EXPECT_TRUE(result->imageOnlyPages.isEmpty());
}

TEST(PDFExtractorRead, FilesThatAreNotPdfsAndLockedFiles)
{
    EXPECT_FALSE(PDFExtractor::read(fixture("not-a-pdf.pdf"), nullptr));
    EXPECT_FALSE(PDFExtractor::read(fixture("empty.pdf"), nullptr));
    EXPECT_FALSE(PDFExtractor::read(fixture("no-such-file.pdf"), nullptr));

    EXPECT_TRUE(PDFExtractor::isLocked(fixture("encrypted.pdf")));
    EXPECT_FALSE(PDFExtractor::isLocked(fixture("one-column.pdf")));
    EXPECT_FALSE(PDFExtractor::isLocked(fixture("not-a-pdf.pdf")));
    EXPECT_FALSE(PDFExtractor::isLocked(fixture("no-such-file.pdf")));

    const auto locked = PDFExtractor::read(fixture("encrypted.pdf"), nullptr);
    ASSERT_TRUE(locked);
    EXPECT_EQ(*locked, PDFExtractor::Result{});
}

TEST(PDFExtractorRead, PicturesWithoutTextAreImageOnlyAndBlankPagesAreNot)
{
    const QList<Page> pages{
        {text("F1", 12, 72, 700, "A page of text")},
        {"q Q\n"},                                            // paints nothing
        {"0.5 g 72 72 200 100 re f\n"},                        // a drawing, no text
        {fullPicture + text("F1", 9, 300, 20, "17"), {}, pictureResource(6)}, // a scan with a page number
        {fullPicture + text("F1", 9, 300, 400, "17"), {}, pictureResource(6)}, // the same number mid-page
        {turnedText("F1", 60, 45, 150, 200, "DRAFT")},                         // a watermark alone
    };
    QList<QByteArray> objects{pictureObject()};
    const auto result = readPages(pages, objects);
    ASSERT_EQ(result.pages.size(), 6);
    EXPECT_TRUE(result.pages[1].segments.isEmpty());
    EXPECT_TRUE(result.pages[2].segments.isEmpty());
    EXPECT_EQ(firstText(result.pages[3]), "17"); // without recognition a scan keeps its own text
    EXPECT_TRUE(result.pages[5].segments.isEmpty());
    EXPECT_EQ(result.imageOnlyPages, (QList<int>{2, 3}));

    const auto scan = PDFExtractor::read(fixture("scan.pdf"), nullptr);
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->pages.size(), 1);
    EXPECT_TRUE(scan->pages[0].segments.isEmpty());
    EXPECT_EQ(scan->imageOnlyPages, QList<int>{0});
}

// Without recognition a page whose segments hold more than 400 characters is taken as text
// without looking at its content; these stamped scans show at most 201 string bytes each.
TEST(PDFExtractorRead, MoreThan400CharactersSkipTheScanTest)
{
    const QList<QByteArray> objects{pictureObject()};
    const auto fourHundred = readPages({{fullPicture + spacedRun(199, "\\256"), {}, pictureResource(1)}}, objects);
    ASSERT_EQ(fourHundred.pages.size(), 1);
    EXPECT_EQ(fourHundred.pages[0].segments.value(0).text.size(), 400);
    EXPECT_EQ(fourHundred.imageOnlyPages, QList<int>{0});

    const auto fourHundredOne = readPages({{fullPicture + spacedRun(200, "a"), {}, pictureResource(1)}}, objects);
    ASSERT_EQ(fourHundredOne.pages.size(), 1);
    EXPECT_EQ(fourHundredOne.pages[0].segments.value(0).text.size(), 401);
    EXPECT_TRUE(fourHundredOne.imageOnlyPages.isEmpty());
}

TEST(PDFExtractorRead, CallsBackAfterEveryPageWithEverythingSoFar)
{
    const QList<Page> pages{{text("F1", 12, 72, 700, "one")}, {"0 0 10 10 re f"}, {text("F1", 12, 72, 700, "three")}};
    QList<std::pair<qsizetype, QList<int>>> calls;
    const auto result = PDFExtractor::read(open(pages), nullptr, std::nullopt, 100,
                                           [&](const QList<PageInput> &read, const QList<int> &imageOnly) {
                                               calls.append({read.size(), imageOnly});
                                           });
    const QList<std::pair<qsizetype, QList<int>>> expected{{1, {}}, {2, {1}}, {3, {1}}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(result.pages.size(), 3);
}

// With two recognizer children, two pictures are read side by side: the second page's first pass
// starts before the first page's last one ends. The pages still come back, and are told, in order.
TEST(PDFExtractorRead, PicturesAreRecognisedSideBySideAndHandedOnInOrder)
{
    // Pictures 1000, 1200 and 1400 pixels wide at 200 pixels per inch.
    const QList<Page> pages{{text("F1", 12, 72, 700, "one")},
                            {"0.5 g 72 72 200 100 re f\n", {}, {}, {}, "0 0 360 792"},
                            {"0.5 g 72 72 100 200 re f\n", {}, {}, {}, "0 0 432 792"},
                            {text("F1", 12, 72, 700, "four")},
                            {"0.5 g 10 10 50 50 re f\n", {}, {}, {}, "0 0 504 792"}};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath("log");
    PageOCR::resetForTesting(nullptr);
    PageOCR::replaceHelpers({testChild("log", log), testChild("log", log)});
    QList<std::pair<qsizetype, QList<int>>> calls;
    const auto result = PDFExtractor::read(open(pages), &PDFExtractor::recognition, std::nullopt, 100,
                                           [&](const QList<PageInput> &read, const QList<int> &imageOnly) {
                                               calls.append({read.size(), imageOnly});
                                           });
    EXPECT_EQ(PageOCR::lost(), 0);
    ASSERT_EQ(result.pages.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(result.pages[i].index, i);
    EXPECT_EQ(firstText(result.pages[0]), "one");
    EXPECT_EQ(firstText(result.pages[3]), "four");
    // The stand-in child names the size of the picture it was given.
    for (const auto &[i, width] : {std::pair{1, "1000x"}, {2, "1200x"}, {4, "1400x"}}) {
        const QList<TextSegment> &read = result.pages[i].segments;
        EXPECT_TRUE(std::any_of(read.begin(), read.end(), [&](const TextSegment &s) { return s.text.startsWith(width); }))
            << "page " << i;
    }
    EXPECT_EQ(result.imageOnlyPages, (QList<int>{1, 2, 4}));
    const QList<std::pair<qsizetype, QList<int>>> expected{{1, {}}, {2, {1}}, {3, {1, 2}}, {4, {1, 2}}, {5, {1, 2, 4}}};
    EXPECT_EQ(calls, expected);

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_LT(lines.indexOf("start 1200"), lines.lastIndexOf("end 1000"));
    EXPECT_GE(lines.indexOf("start 1200"), 0);
    // The tests after this one find recognition as a new process has it, its children gone.
    PageOCR::resetForTesting(nullptr);
}

// The caller's document is made from the bytes of one file (A); the path names another (B).
// What is read shows which of the two served each page.
TEST(PDFExtractorRead, ReopensTheFileOnlyWhileItIsUnchanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("book.pdf");
    const PdfDocument callers = PdfDocument::fromBytes(labelledPages("alpha", 3));
    auto texts = [](const PDFExtractor::Result &r) {
        QStringList t;
        for (const PageInput &p : r.pages)
            t << firstText(p);
        return t;
    };

    writeReplacing(path, labelledPages("bravo", 3));
    EXPECT_EQ(texts(PDFExtractor::read(callers, nullptr, path, 100, {})),
              (QStringList{"bravo 0", "bravo 1", "bravo 2"}));
    EXPECT_EQ(texts(PDFExtractor::read(callers, nullptr, std::nullopt, 100, {})),
              (QStringList{"alpha 0", "alpha 1", "alpha 2"}));
    writeReplacing(path, labelledPages("delta", 2)); // another page count
    EXPECT_EQ(texts(PDFExtractor::read(callers, nullptr, path, 100, {})),
              (QStringList{"alpha 0", "alpha 1", "alpha 2"}));
    QFile::remove(path);
    EXPECT_EQ(texts(PDFExtractor::read(callers, nullptr, path, 100, {})),
              (QStringList{"alpha 0", "alpha 1", "alpha 2"}));
}

// A long file replaced while it is read: the shares opened before still read the file as it was,
// the caller's document serves every share opened after, and the new file serves none. Shares are
// opened side by side, so those read from the file need not all come first.
TEST(PDFExtractorRead, AFileReplacedMidReadServesNoMorePages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("book.pdf");
    const int count = 1000;
    const PdfDocument callers = PdfDocument::fromBytes(labelledPages("alpha", count));
    writeReplacing(path, labelledPages("bravo", count));
    const auto read =
        PDFExtractor::read(callers, nullptr, path, 1, [&](const QList<PageInput> &pages, const QList<int> &) {
            if (pages.size() == 1)
                writeReplacing(path, labelledPages("charlie", count));
        });
    ASSERT_EQ(read.pages.size(), count);
    EXPECT_EQ(firstText(read.pages[0]), "bravo 0");
    qsizetype fromFile = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QString text = firstText(read.pages[i]);
        fromFile += text.startsWith("bravo");
        EXPECT_TRUE(text == QString("bravo %1").arg(i) || text == QString("alpha %1").arg(i)) << text.toStdString();
    }
    EXPECT_LT(fromFile, count) << "the replaced file was read to its end";
}

// A long document is read in shares side by side, each from the file opened again: the pages,
// the image-only pages and every call back come as reading it in one go gives them, and a stop
// ends the reading at the page it was asked before.
TEST(PDFExtractorRead, ALongDocumentReadInSharesGivesWhatOneGoGives)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("long.pdf");
    QList<Page> pages;
    for (int i = 0; i < 450; ++i) {
        switch (i % 5) {
        case 0: pages.append({text("F1", 12, 72, 700, "page " + QByteArray::number(i))}); break;
        case 1: pages.append({"q Q\n"}); break;
        case 2: pages.append({"0.5 g 72 72 200 100 re f\n"}); break;
        case 3: pages.append({turnedText("F1", 60, 45, 150, 200, "DRAFT")}); break;
        default: pages.append({fullPicture + text("F1", 9, 300, 20, QByteArray::number(i)), {}, pictureResource(450)});
        }
    }
    writeReplacing(path, make(pages, {pictureObject()}));
    const PdfDocument callers = PdfDocument::open(path);
    using Calls = QList<std::pair<qsizetype, qsizetype>>;
    const auto readAll = [&](const std::optional<QString> &fresh, Calls &calls) {
        return PDFExtractor::read(callers, nullptr, fresh, 10,
                                  [&](const QList<PageInput> &read, const QList<int> &imageOnly) {
                                      calls.append({read.size(), imageOnly.size()});
                                  });
    };
    Calls inOneGo, inShares;
    const PDFExtractor::Result expected = readAll(std::nullopt, inOneGo);
    EXPECT_EQ(readAll(path, inShares), expected);
    EXPECT_EQ(inShares, inOneGo);
    ASSERT_EQ(expected.pages.size(), 450);
    EXPECT_EQ(expected.imageOnlyPages.size(), 180);
    EXPECT_EQ(firstText(expected.pages[445]), "page 445");
    EXPECT_EQ(firstText(expected.pages[449]), "449");

    qsizetype handedOn = 0;
    const PDFExtractor::Result stopped = PDFExtractor::read(
        callers, nullptr, path, 10, [&](const QList<PageInput> &read, const QList<int> &) { handedOn = read.size(); },
        [&] { return handedOn >= 100; });
    ASSERT_EQ(stopped.pages.size(), 100);
    EXPECT_EQ(stopped.pages, expected.pages.first(100));
}

// Each opening reads the file's cross-reference table and page tree again, which grow with the
// pages: a long document is opened a bounded number of times, however small the share per opening.
TEST(PDFExtractorRead, ALongDocumentIsOpenedABoundedNumberOfTimes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("long.pdf");
    writeReplacing(path, labelledPages("page", 1000));
    const PdfDocument callers = PdfDocument::open(path);
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_OPEN), 0);

    // Events are taken after every page: the system folds an event into the same one still unread.
    int opens = 0;
    const auto take = [&] {
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
            for (char *e = events; e < events + n; e += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(e)->len)
                opens += (reinterpret_cast<inotify_event *>(e)->mask & IN_OPEN) != 0;
    };
    const PDFExtractor::Result read =
        PDFExtractor::read(callers, nullptr, path, 10, [&](const auto &, const auto &) { take(); });
    take();
    ::close(watch);
    EXPECT_EQ(read.pages.size(), 1000);
    EXPECT_EQ(firstText(read.pages.last()), "page 999");
    EXPECT_GE(opens, 2) << "the file is opened again while it is unchanged";
    EXPECT_LE(opens, PDFExtractor::mostOpenings);
}

// Extraction works in the unrotated crop box: the rotated fixture's title starts at (100, 100) in
// user space and runs up the page; its crop box is [36 18 576 774].
TEST(PDFExtractorRead, RotatedPagesAreReadUnrotated)
{
    const auto result = PDFExtractor::read(fixture("rotated.pdf"), nullptr);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->pages.size(), 1);
    const PageInput &page = result->pages[0];
    EXPECT_EQ(page.width, 540);
    EXPECT_EQ(page.height, 756);
    const auto title = std::find_if(page.segments.begin(), page.segments.end(),
                                    [](const TextSegment &s) { return s.text == "Rotated landscape page"; });
    ASSERT_NE(title, page.segments.end());
    EXPECT_NEAR(title->box.maxY(), 774 - 100, 0.01); // where the text starts
    EXPECT_LT(title->box.x, 100 - 36);               // the glyphs stand left of the baseline
    EXPECT_GT(title->box.maxX(), 100 - 36);
    EXPECT_GT(title->box.height, 5 * title->box.width);
    EXPECT_EQ(title->fontSize, 14);
    EXPECT_TRUE(result->imageOnlyPages.isEmpty());
}
