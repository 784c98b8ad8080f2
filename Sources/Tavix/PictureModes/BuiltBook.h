#pragma once
// The book of a PDF named on the command line, as both book modes build it.

#include <TavixPDF/BookBuilder.h>

#include <QString>

// Builds with recognition on and no callbacks; fails with "cannot read " + path when the file
// does not open as a PDF or is locked. Says on standard error what the book is missing.
BookBuilder::Output builtBook(const QString &path);
