#pragma once

#include <TavixAnnotate/AnnotationKind.h>

#include <QColor>

#include <map>

// The editing front of one open PDF.
class AnnotationEditor {
public:
    // Every kind's default colour, built once and shared by all editors.
    static const std::map<AnnotationKind, QColor> &defaultColors();
};
