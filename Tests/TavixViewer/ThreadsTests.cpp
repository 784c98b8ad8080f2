// Drawing threads against theme changes on the GUI thread. Also run in a -fsanitize=thread build
// (see README.md).
#include "ThemedTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(ThemedPagesThreads, EachDrawIsInOneTheme)
{
    const PdfDocument document = openFixture("themes.pdf");
    const ThemedPages pages;
    const ThemesPage drawn[] = {transparent, photoAndLogo, overlap, photograph};
    constexpr double scale = 0.25;
    const PageTheme themes[] = {PageTheme::sepia, PageTheme::dark};
    const DrawingChoice choice(themes[0]);
    std::atomic<int> running = 4;
    std::atomic<int> mixed = 0, draws = 0;
    std::vector<std::thread> threads;
    for (ThemesPage index : drawn)
        threads.emplace_back([&, index] {
            const PdfPage page = document.page(index);
            const QImage plain = page.render(rendering(scale));
            // Two blank corners of the page, and the photograph's middle where there is one.
            const QPointF top(20, 770), bottom(590, 20), photo(192, 470);
            for (int i = 0; i < 25; ++i) {
                const QImage image = pages.draw(page, wholePage(page), scale);
                ++draws;
                const QColor a = probe(image, page, top, scale), b = probe(image, page, bottom, scale);
                const QColor wasA = probe(plain, page, top, scale), wasB = probe(plain, page, bottom, scale);
                const QColor wasPhoto = probe(plain, page, photo, scale), gotPhoto = probe(image, page, photo, scale);
                bool inOne = false;
                for (PageTheme theme : themes) {
                    const bool themed = near(a, tinted(theme, wasA)) && near(b, tinted(theme, wasB));
                    // A photograph page stays plain in a dark theme while photographs are kept.
                    const bool leftPlain = theme.isDark() && index == photograph && a == wasA && b == wasB;
                    // A placed photograph is plain or tinted in the same theme as the page.
                    const bool photoFits = index != photoAndLogo || near(gotPhoto, wasPhoto)
                        || near(gotPhoto, tinted(theme, wasPhoto));
                    inOne = inOne || ((themed || leftPlain) && photoFits);
                }
                if (!inOne)
                    ++mixed;
            }
            --running;
        });
    int flips = 0;
    while (running > 0) {
        PageDrawing::setTheme(themes[flips % 2]);
        PageDrawing::setKeepsPhotos(flips % 3 != 0);
        QCoreApplication::processEvents();
        ++flips;
        std::this_thread::yield();
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(draws, 100);
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(flips, 1);
}

} // namespace
