#pragma once
// A page edit written into a file as one incremental update: the pages of the plan under a
// flat page tree, dropped pages nulled, page labels and the outline brought into line.

#include "PageTreePlan.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace PageTree {

// Page attributes a page may inherit from the nodes above it, in this order.
inline const std::array<QString, 4> inheritable = {QStringLiteral("Resources"), QStringLiteral("MediaBox"),
                                                   QStringLiteral("CropBox"), QStringLiteral("Rotate")};

// The input followed by the update. Throws PageTree::Failure and PDFBytes::Failure; never
// returns part of a result.
QByteArray patch(const QByteArray &bytes, const QList<Item> &plan);
// Reads both files through the PDF engine and throws on the first difference from the plan:
// PDFBytes::Failure missing "Pages" (a file that does not open, or opens only by repair),
// PageTree::Failure wrongPageCount, pageChanged, outlineChanged.
void verify(const QByteArray &rewritten, const QByteArray &base, const QList<Item> &plan);
// A blank page's side as PDF number text: 612, 595.276, 612.5.
QString number(double value);

} // namespace PageTree
