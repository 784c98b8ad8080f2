#include "AnnotationKind.h"

namespace {

struct KindInfo {
    const char *raw, *tool, *action, *symbol;
    float red, green, blue;
    const char *subtype;
};

constexpr float yellow[] = {1.0f, 0.85f, 0.2f};
constexpr float red[] = {0.85f, 0.15f, 0.15f};

const KindInfo &info(AnnotationKind kind)
{
    static const KindInfo table[] = {
        {"highlight", "Highlight", "Highlight", "highlighter", yellow[0], yellow[1], yellow[2], "Highlight"},
        {"underline", "Underline", "Underline", "underline", 0.1f, 0.45f, 0.9f, "Underline"},
        {"strike", "Strike Through", "Strike Through", "strikethrough", red[0], red[1], red[2], "StrikeOut"},
        {"note", "Note", "Add Note", "note.text", yellow[0], yellow[1], yellow[2], "Text"},
        {"ink", "Draw", "Draw", "scribble", red[0], red[1], red[2], "Ink"},
        {"rectangle", "Rectangle", "Add Rectangle", "rectangle", red[0], red[1], red[2], "Square"},
        {"oval", "Oval", "Add Oval", "oval", red[0], red[1], red[2], "Circle"},
        {"line", "Line", "Add Line", "line.diagonal", red[0], red[1], red[2], "Line"},
        {"arrow", "Arrow", "Add Arrow", "arrow.up.right", red[0], red[1], red[2], "Line"},
    };
    return table[int(kind)];
}

} // namespace

const std::array<AnnotationKind, 9> &allAnnotationKinds()
{
    static const std::array<AnnotationKind, 9> all = {
        AnnotationKind::highlight, AnnotationKind::underline, AnnotationKind::strike,
        AnnotationKind::note,      AnnotationKind::ink,       AnnotationKind::rectangle,
        AnnotationKind::oval,      AnnotationKind::line,      AnnotationKind::arrow,
    };
    return all;
}

std::optional<AnnotationKind> annotationKind(const QString &raw)
{
    for (AnnotationKind kind : allAnnotationKinds())
        if (raw == QLatin1String(info(kind).raw))
            return kind;
    return std::nullopt;
}

QString rawValue(AnnotationKind kind) { return QString::fromLatin1(info(kind).raw); }
QString toolName(AnnotationKind kind) { return QString::fromLatin1(info(kind).tool); }
QString actionName(AnnotationKind kind) { return QString::fromLatin1(info(kind).action); }
QString symbol(AnnotationKind kind) { return QString::fromLatin1(info(kind).symbol); }
QByteArray pdfSubtype(AnnotationKind kind) { return info(kind).subtype; }

QColor defaultColor(AnnotationKind kind)
{
    const KindInfo &i = info(kind);
    return QColor::fromRgbF(i.red, i.green, i.blue);
}

bool isMarkup(AnnotationKind kind)
{
    return kind == AnnotationKind::highlight || kind == AnnotationKind::underline || kind == AnnotationKind::strike;
}
