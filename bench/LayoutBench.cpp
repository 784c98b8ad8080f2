// Growth of the layout analyser with the size of a document: book(...) of generated documents
// of 100, 300 and 1,000 pages. Compare the time per page across sizes (the "per page" counter
// and the fitted complexity): a whole book should stay close to linear in its size.

#include <TavixCore/LayoutAnalyzer.h>

#include <benchmark/benchmark.h>

namespace {

TextSegment run(const QString &text, double x, double y, double width, double size = 10)
{
    return TextSegment{text, {x, y, width, size}, size};
}

// Two-column pages of a journal: running head and folio, a heading now and then, justified
// paragraphs that run on from column to column and page to page, a display equation, a table
// and a footnote.
QList<PageInput> journal(int pages)
{
    const QString line = u"the running text of a column runs on and fills the line to its right"_qs;
    QList<PageInput> document;
    int paragraph = 0;
    for (int p = 0; p < pages; ++p) {
        PageInput page{p, 612, 792, {}};
        page.segments.append(run(u"Journal of Page Studies, Vol. 12"_qs, 54, 40, 200));
        page.segments.append(run(QString::number(p + 1), 546, 40, 12));
        for (int column = 0; column < 2; ++column) {
            const double x = column == 0 ? 54 : 318;
            double y = 80;
            if (p % 3 == 0 && column == 0) {
                page.segments.append(run(u"%1 Section Heading"_qs.arg(p / 3 + 1), x, y, 150, 12));
                y += 24;
            }
            for (int i = 0; y < 660; ++i) {
                if (i % 9 == 8) {
                    page.segments.append(run(u"a = b + c"_qs, x + 80, y + 4, 60));
                    page.segments.append(run(u"(%1)"_qs.arg(++paragraph), x + 222, y + 4, 18));
                    y += 20;
                    continue;
                }
                const bool last = i % 7 == 6;
                const bool first = i % 7 == 0;
                page.segments.append(run(first ? u"Starting "_qs + line : line, x + (first ? 10 : 0), y,
                                         last ? 120 : (first ? 230 : 240)));
                y += 12;
            }
            if (column == 1 && p % 5 == 0) {
                for (int r = 0; r < 4; ++r) {
                    page.segments.append(run(u"Row %1"_qs.arg(r), x, y + 12 * r, 40, 9));
                    page.segments.append(run(QString::number(r * 7), x + 120, y + 12 * r, 20, 9));
                }
            }
        }
        page.segments.append(run(u"1This note explains a point of the text above."_qs, 54, 700, 230, 8));
        document.append(page);
    }
    return document;
}

void bookOfPages(benchmark::State &state)
{
    const QList<PageInput> document = journal(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LayoutAnalyzer::book(document));
    state.SetComplexityN(state.range(0));
    state.counters["per page"] = benchmark::Counter(double(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(bookOfPages)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
