#pragma once
// A form turned into page content: each visible field's current drawing is placed on its page
// as a Form XObject, the widgets leave the pages and the form leaves the catalog, all as one
// incremental update.

#include "FormRepairWidgets.h"
#include "PDFBytesUpdate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace PDFBytes {
class Document;
}

namespace FormFlatten {

struct Result {
    QByteArray data;
    int drawn = 0;   // widgets drawn into pages
    int removed = 0; // widget annotations taken off pages
    friend bool operator==(const Result &, const Result &) = default;
};

struct Failure {
    enum class Kind {
        NoAppearance, // a widget that shows a value has no drawing that can be placed; name: its field
        NoForm,       // neither a form dictionary nor any widget
    };
    Kind kind = Kind::NoForm;
    QString name;

    static Failure noAppearance(const QString &field) { return {Kind::NoAppearance, field}; }
    static Failure noForm() { return {Kind::NoForm, {}}; }
    friend bool operator==(const Failure &, const Failure &) = default;
};

// Throws Failure and PDFBytes::Failure. `nudge` moves every drawing right by that many units.
Result flatten(const QByteArray &bytes, double nudge = 0);
// The normal appearance stream that shows the widget's current state. Throws PDFBytes::Failure.
std::optional<qint64> appearance(const FormRepair::Widget &widget, const PDFBytes::Document &document);
// The matrix that draws a form of bounding box `box` and matrix `matrix` into `rect`; none for
// numbers of the wrong count or a result that is not finite.
std::optional<QList<double>> placement(const QList<double> &box, const QList<double> &matrix, const QList<double> &rect);
// Whether the widget shows a value. Throws PDFBytes::Failure.
bool isFilled(const FormRepair::Widget &widget, const PDFBytes::Document &document);
// A content stream object holding `text`.
PDFBytes::Written content(qint64 number, const QString &text);
// A number in a content stream: whole numbers plain, others with up to five decimals.
QString num(double value);

} // namespace FormFlatten
