// Development tool: reads a document's pages as segment JSON and prints the analysed book,
// one block a line.
//   book-dump document.json

#include "BookText.h"
#include "SegmentJson.h"

#include <TavixCore/LayoutAnalyzer.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: book-dump document.json\n");
        return 1;
    }
    QString error;
    const auto pages = SegmentJson::readPagesFile(QString::fromLocal8Bit(argv[1]), &error);
    if (!pages) {
        std::fprintf(stderr, "book-dump: %s\n", qPrintable(error));
        return 1;
    }
    std::fputs(describe(LayoutAnalyzer::book(*pages)).toUtf8().constData(), stdout);
    return 0;
}
