#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <array>
#include <optional>

// The nine annotation tools, in the order of the toolbar and the Annotate menu.
enum class AnnotationKind { highlight, underline, strike, note, ink, rectangle, oval, line, arrow };

const std::array<AnnotationKind, 9> &allAnnotationKinds();
// The kind whose raw value is exactly `raw` (case-sensitive, untrimmed), or none.
std::optional<AnnotationKind> annotationKind(const QString &raw);

QString rawValue(AnnotationKind kind);
// The tool's label in the toolbar and menus.
QString toolName(AnnotationKind kind);
// The name of the undo action that adding one registers.
QString actionName(AnnotationKind kind);
// The name of the tool's symbol image; the view shows a bundled icon for it.
QString symbol(AnnotationKind kind);
QColor defaultColor(AnnotationKind kind);
// The PDF subtype written, without the slash.
QByteArray pdfSubtype(AnnotationKind kind);
// True for the kinds made from a text selection.
bool isMarkup(AnnotationKind kind);
