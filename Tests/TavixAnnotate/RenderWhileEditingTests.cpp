/*
 * Draws one page over and over on four threads while the test's own thread adds, removes and
 * recolours annotations in the same document. The renderers start first, forty rounds of edits
 * follow, and the threads are stopped and joined before the totals are compared. The renderers
 * share only atomic counters and the stop flag.
 */
#include "AnnotateTestSupport.h"

#include <TavixAnnotate/Annotations.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(RenderWhileEditing, FourThreadsDrawWhileTheGuiThreadAddsAndRemoves)
{
    const PdfDocument doc = openFixture("one-column.pdf");
    const PdfPage page = doc.page(0);
    std::atomic<bool> stop = false;
    std::atomic<int> drawn = 0, failed = 0;
    std::vector<std::thread> renderers;
    for (int t = 0; t < 4; ++t)
        renderers.emplace_back([&, t] {
            // Each thread draws its own quarter of the page, and the page from its own handle.
            const PdfPage mine = doc.page(0);
            const QSizeF size = mine.geometry().displaySize();
            const QRectF quarter(0, size.height() / 4 * t, size.width(), size.height() / 4);
            while (!stop) {
                try {
                    // An empty image counts as a failure just as an exception does.
                    failed += mine.render(rendering(0.5, quarter)).isNull();
                    ++drawn;
                } catch (const PdfFailure &) {
                    ++failed;
                }
            }
        });
    std::vector<PdfAnnotationObject> made;
    int changes = 0;
    const int listener = doc.addChangeListener([&](int) { ++changes; });
    for (int i = 0; i < 40; ++i) {
        const double y = 100 + (i % 10) * 60;
        PdfAnnotationObject a = i % 2
            ? Annotations::shape(doc, AnnotationKind::oval, {100, y}, {200, y + 40}, defaultColor(AnnotationKind::oval), 2,
                                 QStringLiteral("Ada"), testClock())
            : Annotations::ink(doc, {{QPointF(300, y), QPointF(400, y + 30)}}, defaultColor(AnnotationKind::ink), 2,
                               QStringLiteral("Ada"), testClock());
        ASSERT_TRUE(a.addTo(page));
        made.push_back(a);
        // True for i = 2, 5, … 38, so thirteen of the forty annotations are removed again, oldest
        // first.
        if (i % 3 == 2) {
            EXPECT_EQ(made.front().detach(), 0);
            made.erase(made.begin());
        }
        made.back().setColor(PdfColor{0.2, 0.2, 0.8});
    }
    // The edits may finish before much is drawn, so this waits for at least forty drawings.
    while (drawn < 40)
        std::this_thread::yield();
    stop = true;
    for (std::thread &t : renderers)
        t.join();
    doc.removeChangeListener(listener);
    EXPECT_EQ(failed, 0);
    // Forty additions, thirteen removals and forty colour changes, each reported exactly once.
    EXPECT_EQ(changes, 40 + 13 + 40);
    EXPECT_EQ(int(page.annotations().size()), int(made.size()));
}
