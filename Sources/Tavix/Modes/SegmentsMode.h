#pragma once

#include <QStringList>

// "--segments in.pdf": prints every page's text segments, top to bottom, then left to right.
int runSegments(const QStringList &arguments);
