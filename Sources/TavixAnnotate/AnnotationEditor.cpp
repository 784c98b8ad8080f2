#include "AnnotationEditor.h"

const std::map<AnnotationKind, QColor> &AnnotationEditor::defaultColors()
{
    static const std::map<AnnotationKind, QColor> colors = [] {
        std::map<AnnotationKind, QColor> out;
        for (AnnotationKind kind : allAnnotationKinds())
            out.emplace(kind, defaultColor(kind));
        return out;
    }();
    return colors;
}
