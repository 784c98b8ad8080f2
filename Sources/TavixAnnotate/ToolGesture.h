#pragma once

#include <TavixAnnotate/AnnotationKind.h>

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <variant>

// One mouse drag of a drawing tool on one page, and the annotation it makes when the button is
// released. Page space throughout (points, y up).
class ToolGesture {
public:
    // What the drag makes.
    struct Note {
        QPointF at; // the icon's top left corner
        bool operator==(const Note &) const = default;
    };
    struct Ink {
        QList<QPointF> points; // one stroke
        bool operator==(const Ink &) const = default;
    };
    struct Shape {
        AnnotationKind kind;
        QPointF from, to;
        bool operator==(const Shape &) const = default;
    };
    struct None {
        bool operator==(const None &) const = default;
    };
    using Result = std::variant<Note, Ink, Shape, None>;

    // A gesture of a drawing tool pressed at `at` on a page whose crop box is `box`; none for a
    // text-markup kind or an empty box.
    static std::optional<ToolGesture> make(AnnotationKind kind, QPointF at, const QRectF &box);
    // `point` moved into `rect`, each axis separately.
    static QPointF clamp(QPointF point, const QRectF &rect);

    // Records the current drag position.
    void move(QPointF to);
    // The points to draw while the button is held.
    QList<QPointF> preview() const;
    Result result() const;

    AnnotationKind kind() const { return m_kind; }
    QRectF box() const { return m_box; }
    const QList<QPointF> &points() const { return m_points; }

    bool operator==(const ToolGesture &) const = default;

private:
    ToolGesture(AnnotationKind kind, const QRectF &box, QPointF start);

    AnnotationKind m_kind;
    QRectF m_box; // normalised
    QList<QPointF> m_points;
};
