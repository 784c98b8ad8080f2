#pragma once

#include <QColor>
#include <QPainterPath>

#include <optional>

class QPainter;
class QWidget;

// One outline drawn over the page view's pages, in viewport coordinates: a live outline of a
// drawing tool, or the area marks. It never takes a click (it is painted, not a widget). Its path
// and stroke colour are replaced together, so one paint never shows the new path in the old colour.
class PreviewOverlay {
public:
    // `surface` is repainted whenever the content changes; no `fill` draws outlines only.
    PreviewOverlay(QWidget *surface, std::optional<QColor> fill, bool dashed);

    // Shows `path` stroked in `stroke`, 1.5 points wide.
    void show(const QPainterPath &path, const QColor &stroke);
    // No path; the stroke colour goes back to red.
    void clear();

    const QPainterPath &path() const { return m_path; }
    QColor stroke() const { return m_stroke; }
    bool isEmpty() const { return m_path.isEmpty(); }

    void paint(QPainter &painter) const;

private:
    QWidget *m_surface;
    std::optional<QColor> m_fill;
    bool m_dashed;
    QPainterPath m_path;
    QColor m_stroke;
};
