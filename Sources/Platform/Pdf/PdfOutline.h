#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

// One item of the document outline, with its children in order.
struct PdfOutlineItem {
    QString title;
    int objectNumber = 0;
    std::optional<int> page;      // 0-based index of the destination page (from /Dest or a GoTo action)
    std::optional<QPointF> point; // the destination's left and top in user space, where it gives them
    bool open = false;            // shown expanded (/Count above 0)
    QList<PdfOutlineItem> children;
};
