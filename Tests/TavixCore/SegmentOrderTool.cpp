// Development tool: reads one page's segments as JSON and prints their texts in reading order,
// one run a line ("--json" prints the ordered segments as JSON instead).
//   segment-order page.json [--json]

#include "SegmentJson.h"

#include <TavixCore/LayoutAnalyzer.h>

#include <cstdio>

int main(int argc, char **argv)
{
    const bool json = argc == 3 && QByteArray(argv[2]) == "--json";
    if (argc != 2 && !json) {
        std::fprintf(stderr, "usage: segment-order page.json [--json]\n");
        return 1;
    }
    QString error;
    const auto pages = SegmentJson::readPagesFile(QString::fromLocal8Bit(argv[1]), &error);
    if (!pages || pages->size() != 1) {
        std::fprintf(stderr, "segment-order: %s\n",
                     pages ? "expected one page" : qPrintable(error));
        return 1;
    }
    const QList<TextSegment> ordered = LayoutAnalyzer::order(pages->first().segments);
    if (json) {
        const QByteArray out = SegmentJson::write(ordered);
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        return 0;
    }
    for (const TextSegment &s : ordered)
        std::printf("%s\n", s.text.toUtf8().constData());
    return 0;
}
