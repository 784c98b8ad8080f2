#pragma once
// Redacted copies: the strict, independent check that every copy passes before it is written.

#include "RedactionFailure.h"

#include <QByteArray>
#include <QList>
#include <QRectF>

#include <map>

namespace Redaction {

// Rectangles to black out, by 0-based page index, in that page's user space (points, y up).
using Marks = std::map<int, QList<QRectF>>;

// Returns when `copy`, made from `source` with `marks`, is clean: one plain revision holding
// nothing of the original's document data, every marked page a single picture with its marks
// solid black, no stream of a marked page left and no block of the original inside. Otherwise
// throws Failure::leak with the first finding.
void verify(const QByteArray &copy, const QByteArray &source, const Marks &marks);

} // namespace Redaction
