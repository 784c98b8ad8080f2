#pragma once
// Checkboxes and radio buttons that a save left as one plain drawing get their on and off
// drawings back from the file as it was before, and every button of their fields the state the
// user saw; all of it as one incremental update.

#include "FormRepairWidgets.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace PDFBytes {
class Document;
}

namespace FormRepair {

// A button's state as the user saw it when saving.
struct Live {
    int page = 0;
    QList<double> rect; // min x, min y, max x, max y in page space
    bool on = false;
    friend bool operator==(const Live &, const Live &) = default;
};

struct Result {
    std::optional<QByteArray> data; // the repaired file; none when nothing had to be written
    int repaired = 0;
    int unrepaired = 0;
    bool droppedXFA = false;
    friend bool operator==(const Result &, const Result &) = default;
};

// Whether a repair pass is worth making: the form has /XFA, or some button is damaged.
bool mayNeed(const QByteArray &bytes);
// The number of damaged checkboxes and radio buttons; 0 for a file that cannot be read.
int damaged(const QByteArray &bytes);
// Throws PDFBytes::Failure where either file or an object the repair needs cannot be read.
Result repair(const QByteArray &saved, const QByteArray &original, const QList<Live> &live);
// Whether the field values (by full name, "Off" counting as empty) of the two files differ. Throws.
bool valuesDiffer(const QList<Widget> &savedWidgets, const PDFBytes::Document &savedDocument,
                  const QList<Widget> &originalWidgets, const PDFBytes::Document &originalDocument);
// Four numbers each, each pair less than 0.5 apart.
bool near(const QList<double> &a, const QList<double> &b);

} // namespace FormRepair
