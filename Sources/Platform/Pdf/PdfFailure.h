#pragma once

#include <QString>

// What went wrong in the PDF engine layer. A plain value: the command layer words it.
struct PdfFailure {
    enum class Kind {
        unreadable,   // the file could not be read at all
        empty,        // zero bytes
        notAPdf,      // no PDF header
        damaged,      // the engine could not make a document of it, or its pages cannot be found
        locked,       // the document needs its password first
        noSuchPage,   // `index` is not a page of the document
        noSuchObject, // `index` is not an object number of the document
        badContent,   // an object or stream of an opened document could not be read or decoded
        writeFailed,  // the document could not be written out
    };

    Kind kind;
    int index = -1;  // the page or object the failure is about, where it is about one
    QString path;    // the file, where the failure is about one

    bool operator==(const PdfFailure &) const = default;
};
