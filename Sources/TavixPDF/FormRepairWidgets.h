#pragma once
// A survey of a file's form: its widget annotations with the fields they belong to,
// the form dictionary, and a widget's appearance states.

#include "PDFBytesValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace PDFBytes {
class Document;
}

namespace FormRepair {

struct Widget {
    int page = 0;            // leaf-page index from 0
    qint64 number = 0;       // the widget annotation's object
    qint64 generation = 0;   // as written in the page's /Annots reference
    PDFBytes::Dict dict;     // the annotation's own dictionary
    qint64 field = 0;        // the first object up the /Parent chain with /T; the widget when none
    QString name;            // the /T texts from the top down, joined with "."
    std::optional<QString> type; // the nearest /FT name
    qint64 flags = 0;        // the nearest /Ff integer
    QList<double> rect;      // the numbers of /Rect

    static constexpr qint64 pushbuttonFlag = 1 << 16;
    bool isPushbutton() const { return type == QStringLiteral("Btn") && (flags & pushbuttonFlag); }
    bool isCheckboxOrRadio() const { return type == QStringLiteral("Btn") && !(flags & pushbuttonFlag); }
};

struct AcroForm {
    std::optional<qint64> number; // none when the dictionary sits directly in the catalog
    PDFBytes::Dict dict;
};

// All widgets in page order and, within a page, in /Annots order. Throws PDFBytes::Failure.
QList<Widget> widgets(const PDFBytes::Document &document);
// The catalog's /AcroForm dictionary. Throws PDFBytes::Failure.
std::optional<AcroForm> acroForm(const PDFBytes::Document &document);
// The keys of /AP /N in file order; none when /N is a single drawing or absent. Throws.
std::optional<QStringList> states(const PDFBytes::Dict &widget, const PDFBytes::Document &document);

} // namespace FormRepair
