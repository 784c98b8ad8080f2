#pragma once
// The qpdf copies check ("--qpdf-check" with "--qpdf-donor"): inserts a page of the donor with undo
// and redo through the file swaps, makes compressed and protected copies and has them refused onto
// the file itself, with a bad password and from a password-locked PDF; it reports what it finds
// with the inserted version beside the report. The copies hold the main thread while qpdf runs.

#include <QString>

class TavixDocument;

namespace QPDFCheck {

// Starts the check on the window's document; the process ends when it is over.
void run(TavixDocument &document, const QString &out, const QString &donor);

// Whether the qpdf the file layer runs is the one on the PATH (canonical paths compared): false
// when LW_QPDF names another program or no qpdf is found.
bool helperInApp();

} // namespace QPDFCheck
