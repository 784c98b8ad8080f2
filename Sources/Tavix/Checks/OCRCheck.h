#pragma once
// The Recognize Text check ("--ocr-check"): recognises the scanned pages of a PDF in its real
// window through the recognition child, undoes and redoes the file swap, recognises again under an
// unsaved comment thread, saves, and tries an undo the save made stale; it reports what it finds
// with copies of the file beside the report.

#include <QString>

class TavixDocument;
namespace TextRecognition { struct Outcome; }

namespace OCRCheck {

// Starts the check on the window's document; the process ends when it is over.
void run(TavixDocument &document, const QString &out);

// An outcome other than done as the report writes it: noTextFound(pages: 3), failed("…"), cancelled.
QString describe(const TextRecognition::Outcome &outcome);

} // namespace OCRCheck
