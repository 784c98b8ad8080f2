#pragma once

#include "PdfObject.h"

#include <QColor>
#include <QDateTime>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// One entry of a page's /Annots array, as read from the file. Every subtype is listed, Link,
// Popup and Widget included; an annotation is known by its object number (0 for one written
// directly inside the array). Geometry is in user space.
struct PdfAnnotation {
    int objectNumber = 0;
    QByteArray subtype;            // without the slash
    QRectF rect;                   // /Rect, normalised
    std::optional<QColor> color;   // /C: none for a missing or empty array
    QString contents;              // /Contents
    QString author;                // /T
    QString modified;              // /M as written
    std::optional<QDateTime> modificationDate; // /M read as a PDF date
    QString name;                  // /NM
    PdfObject inReplyTo;           // /IRT as written (a reference, or a string before it is patched)
    int inReplyToNumber = 0;       // the object number /IRT refers to, 0 when it is not a reference
    int popupNumber = 0;           // /Popup's object number
    int parentNumber = 0;          // /Parent's object number (a popup's annotation, a widget's field)
    QList<QPointF> quadPoints;     // /QuadPoints, four points per quadrilateral
    QList<QList<QPointF>> inkList; // /InkList
    std::optional<QLineF> line;    // /L
    int flags = 0;                 // /F
    double borderWidth = 1;        // /BS /W, else the third number of /Border, else 1
    QByteArray borderStyle;        // /BS /S ("S" solid, "D" dashed …), empty when not given
    PdfObject dictionary;          // the raw dictionary

    enum Flag { invisible = 1, hidden = 2, print = 4, noZoom = 8, noRotate = 16, noView = 32, readOnly = 64, locked = 128 };
};

// A form field's widget on a page (read only).
struct PdfWidget {
    enum class Type { unknown, pushButton, checkBox, radioButton, text, comboBox, listBox, signature };
    int objectNumber = 0;
    QString fieldName; // the fully qualified name, parts joined by "."
    Type type = Type::unknown;
    QString value;     // the field's value as text ("Off" or an on-state name for buttons)
    QRectF rect;       // user space
};

// Reads a PDF date ("D:YYYYMMDDHHmmSSOHH'mm'", every part after the year optional).
std::optional<QDateTime> pdfDate(const QString &text);
