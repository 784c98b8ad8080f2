#pragma once

#include "PdfPage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a viewer needs to edit one form field through one of its widgets.
struct PdfFieldInfo {
    PdfWidget::Type type = PdfWidget::Type::unknown;
    QString value;
    QStringList choices;      // combo and list boxes: the options as shown
    bool readOnly = false;
    bool multiline = false;   // text fields
    bool editableChoice = false; // combo boxes that take any text
    int maxLength = 0;        // text fields; 0 for no limit
    bool comb = false;        // text fields spread over maxLength boxes
};

// Form filling through the engine: values are set on the field, appearances are made again, and
// the drawing of every loaded page is refreshed (a page loaded later draws the new value). The
// document's scripts never run. Every call takes the widget's object number on `page`; throws
// PdfFailure (badContent) when the engine fails.
namespace PdfForms {

// None when `widget` is not a widget of `page`.
std::optional<PdfFieldInfo> field(const PdfPage &page, int widget);

// Sets a text field's, combo box's or list box's value. Answers, in ascending order, the indexes of
// the pages whose drawing changed: the loaded pages the engine redrew and every page that shows a
// widget of the field, loaded or not. Empty when nothing changed (not a widget of the page, read
// only, another type, or the same value).
QList<int> setValue(const PdfPage &page, int widget, const QString &value);

// Makes the widget's appearance again from its field's value as it stands; the answer is as for
// setValue (empty only when `widget` is not a widget of `page`).
QList<int> redraw(const PdfPage &page, int widget);

// Turns a check box or radio button on or off, as a click does; the answer is as for setValue.
QList<int> toggle(const PdfPage &page, int widget);

} // namespace PdfForms
