#pragma once
// The redaction check ("--redact-check FILE", marks from "--redact-words"): marks the words list
// in the first window, drives the area tool, the mark grips and "Remove Mark" with synthetic
// input, asks for redacted copies that must be refused and one that must be written, clears the
// marks and deletes the first page of the file. It writes facts only, then ends the process:
// status 0 after "done", 1 after a run that stopped early or whose page deletion failed.

#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class TavixDocument;
struct RedactOutcome;

namespace RedactCheck {

// An item of the words list: the whole page shown, an area ("@drag:" and its numbers), or a word.
enum class Item { page, area, word };
Item kind(const QString &item);

// The numbers after "@drag:": page, x, y, width, height, page space. The drag presses at (x, y)
// and releases at (x + width, y + height).
struct Area {
    long long page = 0; // truncated toward zero
    double x = 0, y = 0, width = 0, height = 0;
    QRectF rect() const { return QRectF(x, y, width, height); }
    bool operator==(const Area &) const = default;
};
// The area of what follows "@drag:": pieces split at "/", empty pieces and pieces that are no
// number dropped; exactly five numbers, the first finite and within a 64-bit integer; else none.
std::optional<Area> area(const QString &text);

// Both rectangles, standardised, differ by less than a point in their least x and y, width and
// height. None is near nothing.
bool near(const std::optional<QRectF> &a, const std::optional<QRectF> &b);

// The report line of a copy's outcome under `key`.
QString say(const QString &key, const RedactOutcome &outcome);

// Starts the check on the window of `document`; returns at once.
void run(TavixDocument &document, const QString &out, const QStringList &words);

} // namespace RedactCheck
