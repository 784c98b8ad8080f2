#pragma once

#include <QStringList>

// "--dump in.pdf": prints the analysed book, block by block, and its chunk count.
int runDump(const QStringList &arguments);
// "--export-html in.pdf out.html": writes the Read-mode page of the book, pictures inlined.
int runExportHtml(const QStringList &arguments);
