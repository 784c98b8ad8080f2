#pragma once
// The forms check ("--forms-check"): clicks every check box and radio button in the real window,
// changes a choice field as its pop-up would and a list box, types into the first editable text
// field, saves a copy, surveys every widget and makes a flattened copy; it reports what it finds
// with those files beside the report.

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class TavixDocument;

namespace FormsCheck {

// One widget of the survey.
struct Want {
    int page = 0;
    QRectF rect;  // page space
    QString name; // empty without one
    QString kind; // "check", "radio", "text", "choice" or "other"
    std::optional<bool> on;      // check boxes and radio buttons
    std::optional<QString> text; // text and choice fields with a value
    bool touched = false;
};

// Starts the check on the window's document; the process ends when it is over.
void run(TavixDocument &document, const QString &out);

// The survey as a compact JSON array, each object's keys in the order of Want's fields.
QByteArray json(const QList<Want> &survey);

} // namespace FormsCheck
